#pragma once
// What every blend mode does to one colour. A blend takes the backdrop colour `cb` (what lies
// below) and the source colour `cs` (what is laid on top) and returns the blended colour;
// opacity, alpha and masks are the caller's business. Colours are display RGB in 32-bit floats,
// normally 0..1, and nothing is clamped except where a mode's formula clamps.
//
// `limit` is the upper bound of LinearDodge, Divide and the upper clip of the whole-colour
// modes: display-referred blending passes 1 (`kDisplayLimit`), blending of unbounded values
// passes the largest finite float (`kUnboundedLimit`) so nothing stops at 1.
// All functions are pure and never fail.

#include "color/blend_mode.hpp"

#include <array>
#include <limits>

namespace color {

using RgbF = std::array<float, 3>;

inline constexpr float kDisplayLimit = 1.0f;
inline constexpr float kUnboundedLimit = std::numeric_limits<float>::max();

// The luma of the blend modes: 0.3 R + 0.59 G + 0.11 B.
float blend_lum(const RgbF &c) noexcept;

// The separable blend of one channel. Whole-colour modes given here return `cs`.
float blend_channel(BlendMode mode, float cb, float cs, float limit) noexcept;

// Moves `colour` to luma `lum`, then clips it into 0..limit keeping its luma and hue.
RgbF set_lum(const RgbF &colour, float lum, float limit) noexcept;

// The blend of two whole colours for any mode. Whole-colour modes clip at `limit`; every other
// mode blends red, green and blue with `blend_channel` at limit 1, whatever `limit` says.
RgbF blend_nonseparable(BlendMode mode, const RgbF &backdrop, const RgbF &source,
                        float limit) noexcept;

} // namespace color
