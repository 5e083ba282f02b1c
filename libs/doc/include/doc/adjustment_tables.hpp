#pragma once
// Lookup tables computed from adjustment records: point curves, drawn curves, hue ranges and
// levels. Pure functions; none fails.

#include "doc/adjustment.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace doc {

// The curve's output at inputs k/255, k = 0..255, linear between the points and flat beyond
// them; non-finite points are ignored and fewer than two points give the identity.
std::array<float, 256> point_curve_table(std::span<const CurvePoint> points);

// The 256-point form of a drawn curve: input k/255, output the k-th value clamped to 0..1, or the
// previous output where the value is missing or not finite.
std::vector<CurvePoint> pencil_curve_points(std::span<const float> values);

// Bounds moved forward by whole turns so each lies at or after the one before (the last at most
// 359 degrees after the first), then shifted so the inner centre lies in -30..330.
std::array<float, 4> normalize_hue_range(const std::array<float, 4> &bounds);

// One value per index i of [first, last) (input i / 4095): the channel's levels, then the
// master's, clamped to 0..1. The compositor asks for indices 0..4095.
std::vector<float> levels_table(const LevelsChannel &channel, const LevelsChannel &master,
                                std::uint32_t first, std::uint32_t last);

} // namespace doc
