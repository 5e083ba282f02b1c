#pragma once
// Blend-mode compositing straight from stored 8-bit RGBA pixels onto a row held as channel
// planes, as normal_rgba8.hpp does for Normal: the surface readout's conversion (code / 255 in
// single precision), the mask coverage and the rule of `psblend::composite` in one pass, four
// pixels at a time, with the same bits as converting the row and compositing it pixel by pixel.

#include "normal_rgba8.hpp"

#include "color/blend_mode.hpp"

namespace compose::detail {

// `n` stored pixels at `src`, each alpha times coverage[i] when `coverage` is given, at one
// opacity onto the row in `t` in `mode`; pixels whose alpha comes to 0 or less are skipped. A
// mode blends_over_rgba8 does not take leaves the row untouched.
void blend_over_rgba8(color::BlendMode mode, Planes t, const std::uint8_t *src, std::size_t n,
                      const float *coverage, float opacity) noexcept;

// Whether blend_over_rgba8 takes the mode: not Normal, Dissolve, nor the modes whose formulas
// branch per pixel.
[[nodiscard]] bool blends_over_rgba8(color::BlendMode mode) noexcept;

} // namespace compose::detail
