#pragma once
// The single bicubic patch of a preset warp. Its 16 control points are row-major (row r = 0 top
// to 3 bottom, column c = 0 left to 3 right, index r x 4 + c) in frame-normalised coordinates:
// (0, 0) is the frame's top-left corner and (1, 1) its bottom-right corner. The identity patch
// has the point (c/3, r/3) at (r, c).

#include "geom/mesh.hpp"
#include "geom/rect.hpp"
#include "geom/warp_style.hpp"

#include <array>
#include <optional>

namespace geom {

struct WarpPatch {
  std::array<Point, 16> points;
  Point origin; // the frame's top-left corner, in document coordinates
  Size size;    // the frame's width and height
  friend bool operator==(const WarpPatch &, const WarpPatch &) = default;
};

// The patch of a preset style. Bend and distortions are percentages, clamped to -100..100 (not
// finite counts as 0); `vertical` builds the preset along the vertical axis. Absent for none and
// custom, for bounds without positive width and height, and when all three parameters are 0.
[[nodiscard]] std::optional<WarpPatch> warp_preset_mesh(WarpStyle style, double bend,
                                                        double h_distort, double v_distort,
                                                        bool vertical, const Rect &bounds);

// Maps a document point through the patch; points outside the frame follow the polynomial.
Point mesh_map_normalized(const WarpPatch &patch, double x, double y) noexcept;

// The patch as a one-cell mesh in document coordinates.
BezierMesh preset_patch_to_mesh(const WarpPatch &patch);

} // namespace geom
