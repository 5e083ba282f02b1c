#pragma once
// Straight-alpha pixel blending: one source pixel laid over one backdrop pixel with a blend mode
// and an opacity. Pixels are straight-alpha RGBA 32-bit floats in display RGB (colour not
// multiplied by alpha). The effect paints, the compositor's buffer blends and path fills all
// combine their pixels here. Pure functions, except that they read the calling thread's
// compositor flags (compose/thread_flags.hpp): a Lab document mixes Normal in Lab, and a 32-bit
// float document blends without clipping at 1.

#include "color/blend.hpp"
#include "color/blend_mode.hpp"

#include <array>

namespace compose::psblend {

using Pixel = std::array<float, 4>;

// The mode's blend of two colours, with the edge rules of this compositor: ColorBurn gives 1
// where the backdrop is at least 0.9999, ColorDodge gives 0 where it is at most 0.0001, and
// VividLight and HardMix apply the same two rules on their burn and dodge halves.
[[nodiscard]] color::RgbF blend_rgb(color::BlendMode mode, const color::RgbF &backdrop,
                                    const color::RgbF &source) noexcept;

// The source over the backdrop; the result's alpha is the union of the two coverages.
[[nodiscard]] Pixel composite(color::BlendMode mode, const Pixel &backdrop, const Pixel &source,
                              float opacity) noexcept;

// The same blend mixed in a gamma space of linear light (the text blending of type layers);
// gamma 1 is `composite`.
[[nodiscard]] Pixel composite_gamma(color::BlendMode mode, const Pixel &backdrop,
                                    const Pixel &source, float opacity, float gamma) noexcept;

} // namespace compose::psblend
