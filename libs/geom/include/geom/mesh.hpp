#pragma once
// Bezier warp meshes: a grid of bicubic Bezier patches mapping the unit parameter square onto
// document space. With m knots `us` and n knots `vs` the mesh holds (3m - 2) x (3n - 2) control
// points, row-major: the point in row R and column C has index R x (3m - 2) + C; columns run
// along u, rows along v. Cell (i, j) spans us[i]..us[i+1] by vs[j]..vs[j+1] and is the patch of
// the points in rows 3j..3j+3 and columns 3i..3i+3; points whose row and column are both
// multiples of 3 are anchors, the images of the knot pairs.
//
// Every operation here except `mesh_is_valid` expects a valid mesh; meshes from outside
// (command parameters, files) are checked with `mesh_is_valid` by their readers. All functions
// are pure computations on values the caller owns.

#include "geom/rect.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace geom {

struct BezierMesh {
  std::vector<double> us;
  std::vector<double> vs;
  std::vector<Point> points;
  friend bool operator==(const BezierMesh &, const BezierMesh &) = default;
};

// A parameter pair on the mesh.
struct MeshParam {
  double u = 0, v = 0;
  friend bool operator==(const MeshParam &, const MeshParam &) = default;
};

using MeshFunction = std::function<Point(double u, double v)>;

// At least two knots each way from exactly 0 to exactly 1, strictly increasing, the right
// number of points and every coordinate finite.
bool mesh_is_valid(const BezierMesh &mesh) noexcept;

// The surface point at (u, v), each clamped to 0..1. A parameter on an interior knot belongs to
// the cell on its left.
Point mesh_eval(const BezierMesh &mesh, double u, double v) noexcept;

// The parameter whose surface point is nearest `target`: a 49 x 49 coarse search refined by at
// most 12 Newton steps.
MeshParam mesh_closest_point(const BezierMesh &mesh, Point target) noexcept;

// The mesh with the given knots whose every cell passes exactly through `fn` at the thirds of
// the cell.
BezierMesh mesh_fit(std::vector<double> us, std::vector<double> vs, const MeshFunction &fn);

// The identity mesh of `bounds` with cols x rows equal cells (each clamped to 1..64).
BezierMesh mesh_new_grid(const Rect &bounds, int cols, int rows);

// Inserts the knot u without changing the surface; refused (false, mesh unchanged) when u lies
// within 1 percent of a cell from an existing knot.
[[nodiscard]] bool mesh_split_u(BezierMesh &mesh, double u);

// Removes the interior knot `index`, merging its two cells; refused (false) for border knots.
// Undoes an exact split.
[[nodiscard]] bool mesh_remove_u_knot(BezierMesh &mesh, std::size_t index);

// Exchanges the two directions: knot lists swap and the point at (R, C) moves to (C, R).
void mesh_transpose(BezierMesh &mesh);

} // namespace geom
