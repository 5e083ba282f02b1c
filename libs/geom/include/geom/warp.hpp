#pragma once
// The warp of smart objects, text and the warp tools: a frame (`bounds`, document coordinates)
// bent by a preset style (bend and two distortions, percentages) or by a custom mesh. The mesh
// of a custom warp is in document coordinates and must be valid (`mesh_is_valid`); readers of
// outside warps check it. Every function here is pure and never fails: a warp that cannot or
// need not be built acts as the identity.

#include "geom/mesh.hpp"
#include "geom/rect.hpp"
#include "geom/warp_style.hpp"

#include <optional>

namespace geom {

struct Warp {
  WarpStyle style = WarpStyle::None;
  double bend = 0;
  double hDistort = 0;
  double vDistort = 0;
  bool vertical = false;
  Rect bounds{};
  std::optional<BezierMesh> mesh = std::nullopt;
  friend bool operator==(const Warp &, const Warp &) = default;
};

// The warped position of a document point. A custom warp clamps points to its frame (they land
// on the mesh border); a preset extrapolates them.
Point warp_map_point(const Warp &warp, double x, double y) noexcept;

// True when the warp leaves every point where it is.
bool warp_is_identity(const Warp &warp);

// The warp as a mesh: a custom mesh as it is, a preset's patch split into cols x rows equal
// cells (each clamped to 1..64), anything else the evenly divided identity grid of the bounds.
BezierMesh warp_grid_points(const Warp &warp, int cols, int rows);

} // namespace geom
