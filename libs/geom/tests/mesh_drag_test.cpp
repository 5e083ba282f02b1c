#include "geom/mesh_drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using geom::BezierMesh;
using geom::Point;

// Index of the point at row r, column c.
std::size_t idx(const BezierMesh &m, std::size_t r, std::size_t c) {
  return r * (3 * m.us.size() - 2) + c;
}

// The indices of the points that moved, and checks each moved by `want` when given.
std::set<std::size_t> moved(const BezierMesh &before, const BezierMesh &after) {
  std::set<std::size_t> out;
  for (std::size_t k = 0; k < before.points.size(); ++k)
    if (before.points[k] != after.points[k])
      out.insert(k);
  return out;
}

void expect_moved_by(const BezierMesh &before, const BezierMesh &after, std::size_t k, Point d,
                     double tol = 1e-9) {
  EXPECT_NEAR(after.points[k].x - before.points[k].x, d.x, tol) << "point " << k;
  EXPECT_NEAR(after.points[k].y - before.points[k].y, d.y, tol) << "point " << k;
}

BezierMesh spans_mesh() {
  // u spans 0.4 and 0.6 around knot 1; v has an interior knot at 0.5 so row 3 is interior.
  return geom::mesh_fit({0, 0.4, 1}, {0, 0.5, 1}, [](double u, double v) {
    return Point{100 * u, 50 * v};
  });
}

TEST(KnotSpans, BothSides) {
  EXPECT_EQ(geom::knot_spans({0, 0.4, 1}, 1), (geom::KnotSpans{0.4, 0.6}));
  EXPECT_EQ(geom::knot_spans({0, 0.4, 1}, 0), (geom::KnotSpans{0, 0.4}));
}

TEST(MeshDragControlPoint, HorizontalHandleTurnsTheOppositeHandle) {
  const BezierMesh start = spans_mesh();
  // Right-hand handle of the anchor at (row 3, column 3): column 4.
  BezierMesh mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 3, 4), {1, 2});
  EXPECT_EQ(moved(start, mesh).size(), 6u);
  for (std::size_t r : {2, 3, 4}) {
    expect_moved_by(start, mesh, idx(start, r, 4), {1, 2});
    expect_moved_by(start, mesh, idx(start, r, 2), {-0.4 / 0.6, -0.8 / 0.6});
  }
  // Left-hand handle (column 2): the opposite side follows by 0.6 / 0.4.
  mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 3, 2), {1, 2});
  for (std::size_t r : {2, 3, 4}) {
    expect_moved_by(start, mesh, idx(start, r, 2), {1, 2});
    expect_moved_by(start, mesh, idx(start, r, 4), {-1.5, -3});
  }
}

TEST(MeshDragControlPoint, VerticalHandleAndBorderHandles) {
  const BezierMesh start = spans_mesh();
  BezierMesh mesh = start;
  // The handle below the interior anchor (row 3, column 3) is row 4; equal v spans.
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 4, 3), {1, 2});
  EXPECT_EQ(moved(start, mesh).size(), 6u);
  for (std::size_t c : {2, 3, 4}) {
    expect_moved_by(start, mesh, idx(start, 4, c), {1, 2});
    expect_moved_by(start, mesh, idx(start, 2, c), {-1, -2});
  }
  // A handle of a border anchor (row 3, column 0) moves no opposite handle.
  mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 3, 1), {1, 2});
  EXPECT_EQ(moved(start, mesh),
            (std::set<std::size_t>{idx(start, 2, 1), idx(start, 3, 1), idx(start, 4, 1)}));
  // On the top border row only the rows inside the grid move.
  mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 0, 4), {1, 2});
  EXPECT_EQ(moved(start, mesh).size(), 4u);
}

TEST(MeshDragControlPoint, AnchorsAndInnerPoints) {
  const BezierMesh start = spans_mesh();
  BezierMesh mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 0, 0), {3, -1});
  EXPECT_EQ(moved(start, mesh), (std::set<std::size_t>{idx(start, 0, 0), idx(start, 0, 1),
                                                       idx(start, 1, 0), idx(start, 1, 1)}));
  mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 3, 3), {3, -1});
  EXPECT_EQ(moved(start, mesh).size(), 9u);
  for (std::size_t k : moved(start, mesh))
    expect_moved_by(start, mesh, k, {3, -1});
  mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 4, 5), {3, -1});
  EXPECT_EQ(moved(start, mesh), (std::set<std::size_t>{idx(start, 4, 5)}));
}

TEST(MeshDragControlPoint, RestoresFromTheSnapshot) {
  const BezierMesh start = spans_mesh();
  BezierMesh mesh = start;
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 4, 5), {3, -1});
  geom::mesh_drag_control_point(mesh, start.points, idx(start, 4, 5), {1, 1});
  expect_moved_by(start, mesh, idx(start, 4, 5), {1, 1});
}

TEST(MeshDrag, BadInputLeavesTheMeshUntouched) {
  const BezierMesh start = spans_mesh();
  BezierMesh dragged = start;
  dragged.points[7].x += 5; // differs from the snapshot: must not even be restored
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Point> short_snapshot(start.points.begin(), start.points.end() - 1);
  struct Case {
    std::span<const Point> snapshot;
    std::size_t index;
    Point delta;
  };
  const Case cases[] = {{start.points, 0, {nan, 0}},
                        {start.points, 0, {0, inf}},
                        {short_snapshot, 0, {1, 1}},
                        {start.points, start.points.size(), {1, 1}}};
  for (const Case &c : cases) {
    BezierMesh mesh = dragged;
    geom::mesh_drag_control_point(mesh, c.snapshot, c.index, c.delta);
    EXPECT_EQ(mesh, dragged);
    if (c.index < c.snapshot.size()) {
      geom::mesh_drag_surface_point(mesh, c.snapshot, 0.5, 0.5, c.delta);
      EXPECT_EQ(mesh, dragged);
    }
  }
}

void expect_reaches(const BezierMesh &mesh, double u, double v, Point target) {
  const Point p = geom::mesh_eval(mesh, u, v);
  EXPECT_NEAR(p.x, target.x, 1e-6);
  EXPECT_NEAR(p.y, target.y, 1e-6);
}

TEST(MeshDragSurfacePoint, OneCellAwayFromTheBorderMovesOnlyInnerPoints) {
  const BezierMesh start = geom::mesh_new_grid({0, 0, 30, 30}, 1, 1);
  for (const Point grab : {Point{0.5, 0.5}, Point{0.3, 0.7}}) {
    BezierMesh mesh = start;
    const Point p0 = geom::mesh_eval(start, grab.x, grab.y);
    geom::mesh_drag_surface_point(mesh, start.points, grab.x, grab.y, {4, -2});
    EXPECT_EQ(moved(start, mesh), (std::set<std::size_t>{idx(start, 1, 1), idx(start, 1, 2),
                                                         idx(start, 2, 1), idx(start, 2, 2)}));
    expect_reaches(mesh, grab.x, grab.y, {p0.x + 4, p0.y - 2});
  }
}

TEST(MeshDragSurfacePoint, NearTheBorderNeverMovesTheCorners) {
  const BezierMesh start = geom::mesh_new_grid({0, 0, 30, 30}, 1, 1);
  BezierMesh mesh = start;
  geom::mesh_drag_surface_point(mesh, start.points, 0.5, 0.02, {0, -3});
  for (std::size_t corner :
       {idx(start, 0, 0), idx(start, 0, 3), idx(start, 3, 0), idx(start, 3, 3)})
    EXPECT_EQ(mesh.points[corner], start.points[corner]);
  EXPECT_TRUE(moved(start, mesh).count(idx(start, 0, 1))); // the top border handles take part
  const Point p0 = geom::mesh_eval(start, 0.5, 0.02);
  expect_reaches(mesh, 0.5, 0.02, {p0.x, p0.y - 3});
}

TEST(MeshDragSurfacePoint, InteriorCellCarriesItsNeighbourhood) {
  // 5 x 5 cells of 10 x 10 pixels; grab the centre of the middle cell (2, 2).
  const BezierMesh start = geom::mesh_new_grid({0, 0, 50, 50}, 5, 5);
  BezierMesh mesh = start;
  const Point delta{2, 1};
  geom::mesh_drag_surface_point(mesh, start.points, 0.5, 0.5, delta);
  const auto anchor_shift = [&](std::size_t ku, std::size_t kv) {
    const std::size_t k = idx(start, 3 * kv, 3 * ku);
    return std::hypot(mesh.points[k].x - start.points[k].x, mesh.points[k].y - start.points[k].y);
  };
  // The cell's corners move, with their handles along.
  for (std::size_t ku : {2, 3})
    for (std::size_t kv : {2, 3}) {
      EXPECT_GT(anchor_shift(ku, kv), 0.5) << ku << ", " << kv;
      const std::size_t a = idx(start, 3 * kv, 3 * ku);
      EXPECT_NE(mesh.points[a + 1], start.points[a + 1]);
    }
  // Other interior anchors within 1.8 x 10 of the grabbed point (25, 25) move less, the farther
  // the less: (10, 20) is 15.8 away; (10, 10) is 21.2 away and stays, as does the border.
  EXPECT_GT(anchor_shift(1, 2), 0);
  EXPECT_LT(anchor_shift(1, 2), anchor_shift(2, 2));
  EXPECT_NEAR(anchor_shift(1, 2), anchor_shift(4, 3), 1e-12); // symmetric about the grab
  EXPECT_EQ(anchor_shift(1, 1), 0);
  EXPECT_EQ(anchor_shift(0, 2), 0);
  EXPECT_EQ(anchor_shift(5, 5), 0);
  const Point p0 = geom::mesh_eval(start, 0.5, 0.5);
  expect_reaches(mesh, 0.5, 0.5, {p0.x + delta.x, p0.y + delta.y});
}

} // namespace
