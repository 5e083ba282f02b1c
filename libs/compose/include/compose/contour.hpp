#pragma once
// Contour tables: a contour reshapes an effect map by mapping a strength in 0..1 to another.
// `Linear` contours need no table (none stands for the identity); `Custom` contours are natural
// cubic splines through their points, broken at the points marked as corners. Glows stretch their
// table by the glow's range and satin uses a mirrored form. Tables hold values in 0..1.

#include "compose/lut.hpp"
#include "compose/map.hpp"
#include "doc/curve_point.hpp"
#include "doc/effects.hpp"

#include <optional>
#include <span>
#include <vector>

namespace compose {

// The table of a custom contour's points and corner flags (a missing flag counts as false).
[[nodiscard]] std::optional<Lut> contour_lut(std::span<const doc::CurvePoint> points,
                                             const std::vector<bool> &corners);

// The table of a contour: none for `Linear`.
[[nodiscard]] std::optional<Lut> contour_table(const doc::Contour &contour);

// The map passed through the contour (`Linear`: unchanged).
[[nodiscard]] Map apply_contour(Map map, const doc::Contour &contour);

// The contour's table compressed into the inputs 0..range, flat above it.
[[nodiscard]] std::optional<Lut> glow_contour_lut(const doc::Contour &contour, float range);

// The contour's table mirrored and measured from its end value.
[[nodiscard]] std::optional<Lut> satin_contour_lut(const doc::Contour &contour);

} // namespace compose
