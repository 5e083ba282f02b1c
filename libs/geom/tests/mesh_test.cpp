#include "geom/mesh.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using geom::BezierMesh;
using geom::Point;

// A smooth, clearly non-linear map of the unit square, so that every control point matters.
Point wavy(double u, double v) {
  return {10 * u + 2 * std::sin(3 * v) + u * v, 5 * v + std::cos(2 * u) - u * u * v};
}

BezierMesh wavy_mesh() { return geom::mesh_fit({0, 0.3, 1}, {0, 0.45, 0.7, 1}, wavy); }

void expect_near(Point got, Point want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// The same surface: equal points over a parameter grid that crosses every knot.
void expect_same_surface(const BezierMesh &a, const BezierMesh &b) {
  for (int j = 0; j <= 20; ++j)
    for (int i = 0; i <= 20; ++i)
      expect_near(geom::mesh_eval(a, i / 20.0, j / 20.0), geom::mesh_eval(b, i / 20.0, j / 20.0));
}

TEST(MeshNewGrid, IdentityPointsAtTheThirds) {
  const BezierMesh mesh = geom::mesh_new_grid({0, 0, 90, 30}, 1, 1);
  ASSERT_TRUE(geom::mesh_is_valid(mesh));
  ASSERT_EQ(mesh.points.size(), 16u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      expect_near(mesh.points[r * 4 + c], {30.0 * c, 10.0 * r}, 1e-12);
}

TEST(MeshNewGrid, ClampsCellCounts) {
  const BezierMesh one = geom::mesh_new_grid({0, 0, 1, 1}, 0, -3);
  EXPECT_EQ(one.us, (std::vector<double>{0, 1}));
  EXPECT_EQ(one.vs, (std::vector<double>{0, 1}));
  const BezierMesh many = geom::mesh_new_grid({0, 0, 1, 1}, 70, 2);
  ASSERT_EQ(many.us.size(), 65u);
  EXPECT_EQ(many.us[1], 1.0 / 64);
  EXPECT_EQ(many.us.back(), 1.0);
  EXPECT_TRUE(geom::mesh_is_valid(many));
}

TEST(MeshFit, PassesThroughTheSamples) {
  const BezierMesh mesh = wavy_mesh();
  ASSERT_TRUE(geom::mesh_is_valid(mesh));
  for (double u : {0.0, 0.1, 0.2, 0.3, 0.3 + 0.7 / 3, 1.0})
    for (double v : {0.0, 0.15, 0.45, 0.7, 0.8, 1.0})
      expect_near(geom::mesh_eval(mesh, u, v), wavy(u, v));
}

TEST(MeshEval, ClampsAndJoinsCellsAtKnots) {
  const BezierMesh mesh = wavy_mesh();
  expect_near(geom::mesh_eval(mesh, 1.5, -2), geom::mesh_eval(mesh, 1, 0), 0);
  // At an interior knot the cell on the left answers; the cell on the right meets it there.
  expect_near(geom::mesh_eval(mesh, 0.3, 0.6), geom::mesh_eval(mesh, 0.3 + 1e-12, 0.6), 1e-9);
  expect_near(geom::mesh_eval(mesh, 0.2, 0.45), geom::mesh_eval(mesh, 0.2, 0.45 + 1e-12), 1e-9);
}

TEST(MeshSplitU, DeCasteljauRowAndExactUndo) {
  BezierMesh mesh = geom::mesh_new_grid({0, 0, 3, 3}, 1, 1);
  const Point row[4] = {{0, 0}, {1, 2}, {2, -1}, {3, 0}};
  std::copy(row, row + 4, mesh.points.begin());
  const BezierMesh before = mesh;

  ASSERT_TRUE(geom::mesh_split_u(mesh, 0.25));
  EXPECT_EQ(mesh.us, (std::vector<double>{0, 0.25, 1}));
  ASSERT_EQ(mesh.points.size(), 7u * 4);
  const Point want[7] = {{0, 0},      {0.25, 0.5},   {0.5, 0.6875}, {0.75, 0.703125},
                         {1.5, 0.75}, {2.25, -0.75}, {3, 0}};
  for (int c = 0; c < 7; ++c)
    expect_near(mesh.points[c], want[c], 1e-12);
  expect_same_surface(mesh, before);

  ASSERT_TRUE(geom::mesh_remove_u_knot(mesh, 1));
  ASSERT_EQ(mesh.us, before.us);
  for (std::size_t k = 0; k < mesh.points.size(); ++k)
    expect_near(mesh.points[k], before.points[k], 1e-12);
}

TEST(MeshSplitU, KeepsTheSurfaceOfALargerMesh) {
  BezierMesh mesh = wavy_mesh();
  const BezierMesh before = mesh;
  ASSERT_TRUE(geom::mesh_split_u(mesh, 0.55));
  EXPECT_EQ(mesh.us, (std::vector<double>{0, 0.3, 0.55, 1}));
  EXPECT_TRUE(geom::mesh_is_valid(mesh));
  expect_same_surface(mesh, before);
}

TEST(MeshSplitU, RefusesKnotsTooCloseToExistingOnes) {
  struct Case {
    double u;
    bool accepted;
  };
  for (const Case c : {Case{0.005, false}, Case{0.995, false}, Case{0.01, true}, Case{0.99, true},
                       Case{-1, false}, Case{2, false}}) {
    BezierMesh mesh = geom::mesh_new_grid({0, 0, 1, 1}, 1, 1);
    const BezierMesh before = mesh;
    EXPECT_EQ(geom::mesh_split_u(mesh, c.u), c.accepted) << c.u;
    if (!c.accepted) {
      EXPECT_EQ(mesh, before);
    }
  }
}

TEST(MeshRemoveUKnot, RefusesBorderKnots) {
  BezierMesh mesh = wavy_mesh();
  const BezierMesh before = mesh;
  EXPECT_FALSE(geom::mesh_remove_u_knot(mesh, 0));
  EXPECT_FALSE(geom::mesh_remove_u_knot(mesh, 2));
  EXPECT_FALSE(geom::mesh_remove_u_knot(mesh, 7));
  EXPECT_EQ(mesh, before);
}

TEST(MeshTranspose, ExchangesDirections) {
  BezierMesh mesh = wavy_mesh();
  const BezierMesh before = mesh;
  geom::mesh_transpose(mesh);
  EXPECT_EQ(mesh.us, before.vs);
  EXPECT_EQ(mesh.vs, before.us);
  EXPECT_TRUE(geom::mesh_is_valid(mesh));
  for (double u : {0.0, 0.2, 0.3, 0.8})
    for (double v : {0.1, 0.45, 0.9})
      expect_near(geom::mesh_eval(mesh, v, u), geom::mesh_eval(before, u, v), 1e-12);
  geom::mesh_transpose(mesh);
  EXPECT_EQ(mesh, before);
}

TEST(MeshClosestPoint, FindsParametersOfSurfacePoints) {
  const BezierMesh mesh = wavy_mesh();
  for (const geom::MeshParam want : {geom::MeshParam{0.37, 0.61}, geom::MeshParam{0.9, 0.05}}) {
    const geom::MeshParam got =
        geom::mesh_closest_point(mesh, geom::mesh_eval(mesh, want.u, want.v));
    EXPECT_NEAR(got.u, want.u, 1e-6);
    EXPECT_NEAR(got.v, want.v, 1e-6);
  }
  // Beyond the right border the coarse search lands on u = 1, where the forward difference
  // across the border vanishes and the refinement stops at once.
  const BezierMesh grid = geom::mesh_new_grid({0, 0, 10, 10}, 2, 2);
  const geom::MeshParam right = geom::mesh_closest_point(grid, {25, 5});
  EXPECT_EQ(right.u, 1);
  EXPECT_EQ(right.v, 0.5);
}

TEST(MeshIsValid, RejectsMalformedMeshes) {
  const BezierMesh good = geom::mesh_new_grid({0, 0, 4, 4}, 2, 1);
  ASSERT_TRUE(geom::mesh_is_valid(good));
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto with = [&](auto change) {
    BezierMesh m = good;
    change(m);
    return geom::mesh_is_valid(m);
  };
  EXPECT_FALSE(with([](BezierMesh &m) { m.us.front() = 0.0001; }));
  EXPECT_FALSE(with([](BezierMesh &m) { m.us.back() = 0.9999; }));
  EXPECT_FALSE(with([](BezierMesh &m) { m.us[1] = 0; }));    // repeated knot
  EXPECT_FALSE(with([&](BezierMesh &m) { m.us[1] = nan; })); // not increasing
  EXPECT_FALSE(with([](BezierMesh &m) { m.points.pop_back(); }));
  EXPECT_FALSE(with([&](BezierMesh &m) { m.points[5].y = inf; }));
  EXPECT_FALSE(with([&](BezierMesh &m) { m.points[0].x = nan; }));
  EXPECT_FALSE(with([](BezierMesh &m) {
    m.vs = {0};
    m.points.resize(7);
  }));
  EXPECT_FALSE(geom::mesh_is_valid(BezierMesh{}));
}

} // namespace
