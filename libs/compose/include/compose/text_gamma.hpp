#pragma once
// The process-wide text blending gamma: type layers merge in this gamma space of linear light.
// 1.45 unless the colour settings set another value.

namespace compose {

inline constexpr float kDefaultTextBlendingGamma = 1.45f;

[[nodiscard]] float text_blending_gamma() noexcept;
void set_text_blending_gamma(float gamma) noexcept;

} // namespace compose
