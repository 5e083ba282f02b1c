#pragma once
// The legacy brightness/contrast kernels of the compositor, on the same RGBA float buffers and
// under the same rules as the Levels kernel (color/levels.hpp): in place, alpha untouched,
// pixels with alpha 0 or less left alone.

#include <span>

namespace color {

// The contrast's fixed mid-point: 127/255.
inline constexpr float kContrastMidPoint = 0.498039216f;

// v -> ((v + offset) - pivot) x gain + pivot + shift, clamped to 0..1.
void contrast_pivot_rgba(std::span<float> pixels, float offset, float pivot, float gain,
                         float shift);

// v -> ((v + offset) - kContrastMidPoint) x gain + kContrastMidPoint + shift, not clamped.
void contrast_mid_rgba(std::span<float> pixels, float offset, float gain, float shift);

} // namespace color
