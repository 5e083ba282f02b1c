#pragma once
// Per-pixel operators of the layer-stack compositor, beside the plain blend and composite of
// compose/psblend.hpp: the fill-opacity rule of the eight fill-special modes, the premultiplied
// mix that moves one pixel towards another, and the Dissolve noise. Pixels are straight-alpha
// display-RGB floats. Pure functions of their arguments and the calling thread's compositor flags
// (compose/thread_flags.hpp); none allocates or fails.

#include "color/blend_mode.hpp"
#include "compose/psblend.hpp"

#include <cstdint>

namespace compose {

using psblend::Pixel;

// ColorBurn, LinearBurn, ColorDodge, LinearDodge, VividLight, LinearLight, HardMix, Difference:
// their fill opacity works inside the blend rather than as plain coverage.
[[nodiscard]] bool is_fill_special(color::BlendMode mode) noexcept;

// The mode's blend with the source first moved towards the mode's neutral value by the fill
// (clamped to 0..1); HardMix at fill below 1 follows its own ramp.
[[nodiscard]] color::RgbF blend_with_fill(color::BlendMode mode, const color::RgbF &backdrop,
                                          const color::RgbF &source, float fill) noexcept;

// The source over the backdrop where fill applies only to the part of the source that lies over
// transparency; non-fill-special modes and fill 1 take fill as plain coverage.
[[nodiscard]] Pixel composite_pixel_with_fill(color::BlendMode mode, const Pixel &backdrop,
                                              const Pixel &source, float opacity, float fill,
                                              float gamma) noexcept;

// `under` moved towards `over` by k in 0..1, premultiplied; colour clamped to 0..1, alpha to 1.
[[nodiscard]] Pixel mix_premultiplied(const Pixel &under, const Pixel &over, float k) noexcept;

// The Dissolve threshold of a document pixel, in 0..1: the same on every rendering.
[[nodiscard]] float dissolve_noise(std::int32_t x, std::int32_t y) noexcept;

} // namespace compose
