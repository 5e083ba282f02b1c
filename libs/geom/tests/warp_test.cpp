#include "geom/warp.hpp"
#include "geom/warp_patch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

using geom::Point;
using geom::Rect;
using geom::Warp;
using geom::WarpPatch;
using geom::WarpStyle;

constexpr Rect kUnit{0, 0, 1, 1};

void expect_point_near(Point got, Point want, double tol = 1e-6) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

WarpPatch preset(WarpStyle style, double bend, double h = 0, double v = 0, bool vertical = false,
                 Rect bounds = kUnit) {
  const auto patch = geom::warp_preset_mesh(style, bend, h, v, vertical, bounds);
  EXPECT_TRUE(patch.has_value());
  return patch.value_or(WarpPatch{});
}

Point at(const WarpPatch &patch, int r, int c) {
  return patch.points[static_cast<std::size_t>(r * 4 + c)];
}

TEST(ParseWarpStyle, NamesKeysSpacingAndCase) {
  struct Case {
    std::string text;
    std::optional<WarpStyle> want;
  };
  const Case cases[] = {
      {"arcLower", WarpStyle::ArcLower},
      {"ARC LOWER", WarpStyle::ArcLower},
      {"arclower", WarpStyle::ArcLower},
      {"warpArcLower", WarpStyle::ArcLower},
      {"arc-lower", std::nullopt},
      {"Fish Eye", WarpStyle::Fisheye},
      {"WARPTWIST", WarpStyle::Twist},
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
      {"wavy", std::nullopt},
      {"fish\u00A0eye", WarpStyle::Fisheye},
      {"\u3000fish\u2003\u205Feye\u2029", WarpStyle::Fisheye},
      {"warp None", WarpStyle::None},
      {"fish\u00A1eye", std::nullopt},
      {"\xC2", std::nullopt},
      {"fish\xE2\x80", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(geom::parse_warp_style(c.text), c.want) << c.text;
  for (int i = 0; i < geom::kWarpStyleCount; ++i) {
    const auto style = static_cast<WarpStyle>(i);
    EXPECT_EQ(geom::parse_warp_style(geom::warp_style_name(style)), style);
    EXPECT_EQ(geom::parse_warp_style(geom::warp_style_psd_key(style)), style);
  }
  EXPECT_EQ(geom::warp_style_name(WarpStyle::ShellUpper), "shellUpper");
  EXPECT_EQ(geom::warp_style_psd_key(WarpStyle::ShellUpper), "warpShellUpper");
}

struct PresetPoint {
  WarpStyle style;
  double bend;
  int r, c;
  Point want;
};

void PrintTo(const PresetPoint &p, std::ostream *os) {
  *os << geom::warp_style_name(p.style) << " bend " << p.bend << " P(" << p.r << ", " << p.c << ")";
}

class PresetPoints : public ::testing::TestWithParam<PresetPoint> {};

TEST_P(PresetPoints, ControlPointOnUnitFrame) {
  const PresetPoint &p = GetParam();
  expect_point_near(at(preset(p.style, p.bend), p.r, p.c), p.want);
}

// Control points worked out by hand from each style's construction on the unit square. For the
// arc styles at bend 50: theta = pi/2, rho = 1/sqrt(2), handle length 0.390524, so the edge arc's
// inner control points sit 0.276142 in from the corners and 0.276142 off the edge.
constexpr double kThird = 1.0 / 3;
INSTANTIATE_TEST_SUITE_P(
    Table, PresetPoints,
    ::testing::Values(
        PresetPoint{WarpStyle::Flag, 50, 0, 0, {0, 0}},
        PresetPoint{WarpStyle::Flag, 50, 0, 1, {kThird, -1}},
        PresetPoint{WarpStyle::Flag, 50, 0, 2, {2 * kThird, 1}},
        PresetPoint{WarpStyle::Flag, 50, 3, 2, {2 * kThird, 2}},
        PresetPoint{WarpStyle::Wave, 30, 1, 1, {kThird, kThird + 0.4}},
        PresetPoint{WarpStyle::Wave, 30, 2, 2, {2 * kThird, 2 * kThird - 0.4}},
        PresetPoint{WarpStyle::Wave, 30, 0, 1, {kThird, 0}},
        PresetPoint{WarpStyle::Fish, 30, 3, 1, {kThird, 1.6}},
        PresetPoint{WarpStyle::Fish, 30, 1, 2, {2 * kThird, kThird + 0.2}},
        PresetPoint{WarpStyle::Rise, 30, 2, 0, {0, 2 * kThird + 0.6}},
        PresetPoint{WarpStyle::Rise, 30, 2, 2, {2 * kThird, 2 * kThird}},
        PresetPoint{WarpStyle::Fisheye, 30, 1, 1, {kThird - 0.2, kThird - 0.2}},
        PresetPoint{WarpStyle::Fisheye, 30, 2, 2, {2 * kThird + 0.2, 2 * kThird + 0.2}},
        PresetPoint{WarpStyle::Inflate, 30, 0, 1, {kThird, -0.1}},
        PresetPoint{WarpStyle::Inflate, 30, 1, 0, {-0.1, kThird}},
        PresetPoint{WarpStyle::Inflate, 30, 1, 1, {kThird - 0.1 / 3, kThird - 0.1 / 3}},
        PresetPoint{WarpStyle::Squeeze, 30, 1, 0, {0.1, kThird}},
        PresetPoint{WarpStyle::Squeeze, 30, 3, 2, {2 * kThird, 1.1}},
        PresetPoint{WarpStyle::Squeeze, 30, 1, 1, {kThird + 0.1 / 3, kThird - 0.1 / 3}},
        PresetPoint{WarpStyle::Twist, 25, 1, 1, {7.0 / 12, kThird}},
        PresetPoint{WarpStyle::Twist, 25, 1, 2, {2 * kThird, 7.0 / 12}},
        PresetPoint{WarpStyle::Twist, 25, 2, 1, {kThird, 5.0 / 12}},
        PresetPoint{WarpStyle::Twist, 25, 2, 2, {5.0 / 12, 2 * kThird}},
        PresetPoint{WarpStyle::Twist, -25, 1, 1, {kThird, 7.0 / 12}},
        PresetPoint{WarpStyle::Twist, -25, 2, 1, {7.0 / 12, 2 * kThird}},
        PresetPoint{WarpStyle::Arc, 50, 0, 0, {-0.7071068, 0.2928932}},
        PresetPoint{WarpStyle::Arc, 50, 0, 3, {1.7071068, 0.2928932}},
        PresetPoint{WarpStyle::Arc, 50, 3, 0, {0, 1}},
        PresetPoint{WarpStyle::Arc, 50, 3, 3, {1, 1}},
        PresetPoint{WarpStyle::Arc, -50, 0, 0, {0, 0}},
        PresetPoint{WarpStyle::Arc, -50, 3, 0, {-0.7071068, 0.7071068}},
        PresetPoint{WarpStyle::Arch, 50, 3, 1, {0.276142, 0.723858}},
        PresetPoint{WarpStyle::Arch, 50, 0, 1, {0.276142, -0.276142}},
        PresetPoint{WarpStyle::ArcUpper, 50, 0, 2, {0.723858, -0.276142}},
        PresetPoint{WarpStyle::ArcUpper, 50, 3, 1, {kThird, 1}},
        PresetPoint{WarpStyle::ArcLower, 50, 0, 1, {kThird, 0}},
        PresetPoint{WarpStyle::ArcLower, 50, 3, 1, {0.276142, 1.276142}},
        PresetPoint{WarpStyle::ArcLower, -50, 3, 1, {0.276142, 0.723858}},
        PresetPoint{WarpStyle::Bulge, 50, 0, 1, {0.276142, -0.276142}},
        PresetPoint{WarpStyle::Bulge, 50, 3, 1, {0.276142, 1.276142}},
        PresetPoint{WarpStyle::ShellUpper, 50, 0, 0, {-0.7071068, 0.2928932}},
        PresetPoint{WarpStyle::ShellUpper, 50, 1, 0, {-0.471405, 0.528595}},
        PresetPoint{WarpStyle::ShellUpper, 50, 1, 1, {kThird, kThird}},
        PresetPoint{WarpStyle::ShellUpper, 50, 3, 0, {0, 1}},
        PresetPoint{WarpStyle::ShellLower, 50, 3, 0, {-0.7071068, 0.7071068}},
        PresetPoint{WarpStyle::ShellLower, 50, 2, 0, {-0.471405, 0.471405}},
        PresetPoint{WarpStyle::ShellLower, 50, 2, 2, {2 * kThird, 2 * kThird}},
        PresetPoint{WarpStyle::ShellLower, 50, 0, 0, {0, 0}}));

TEST(WarpPresetMesh, ArcStylesDivideOffsetsByTheAspect) {
  // A frame twice as tall as wide halves the edge arc's vertical offsets in frame units.
  const WarpPatch tall = preset(WarpStyle::Arch, 50, 0, 0, false, {0, 0, 1, 2});
  expect_point_near(at(tall, 0, 1), {0.276142, -0.138071});
}

TEST(WarpPresetMesh, NothingToBuild) {
  for (int i = 0; i < geom::kWarpStyleCount; ++i) {
    const auto style = static_cast<WarpStyle>(i);
    EXPECT_FALSE(geom::warp_preset_mesh(style, 0, 0, 0, false, kUnit)) << i;
    EXPECT_FALSE(geom::warp_preset_mesh(style, 40, 0, 0, false, {0, 0, 0, 5})) << i;
    EXPECT_FALSE(geom::warp_preset_mesh(style, 40, 0, 0, true, {3, 0, 1, 5})) << i;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(geom::warp_preset_mesh(WarpStyle::Flag, nan, inf, -inf, false, kUnit));
  EXPECT_FALSE(geom::warp_preset_mesh(WarpStyle::None, 50, 0, 0, false, kUnit));
  EXPECT_FALSE(geom::warp_preset_mesh(WarpStyle::Custom, 50, 0, 0, false, kUnit));
  // Bend 0 with a distortion set: the identity base, distorted.
  EXPECT_TRUE(geom::warp_preset_mesh(WarpStyle::Flag, 0, 10, 0, false, kUnit));
}

TEST(WarpPresetMesh, BendIsClampedToOneHundredPercent) {
  EXPECT_EQ(preset(WarpStyle::Flag, 250), preset(WarpStyle::Flag, 100));
  EXPECT_EQ(preset(WarpStyle::Arc, -250), preset(WarpStyle::Arc, -100));
  EXPECT_EQ(preset(WarpStyle::Flag, std::nan(""), 30), preset(WarpStyle::Flag, 0, 30));
}

TEST(WarpPresetMesh, Distortions) {
  // Column distortion scales the side edges about their midpoints.
  const WarpPatch h = preset(WarpStyle::Flag, 0, 50);
  EXPECT_NEAR(at(h, 0, 0).y, 0.25, 1e-12);
  EXPECT_NEAR(at(h, 3, 0).y, 0.75, 1e-12);
  EXPECT_NEAR(at(h, 0, 3).y, -0.25, 1e-12);
  EXPECT_NEAR(at(h, 3, 3).y, 1.25, 1e-12);
  // Row distortion shrinks the top edge and grows the bottom one about their midpoints.
  const WarpPatch v = preset(WarpStyle::Flag, 0, 0, 50);
  expect_point_near(at(v, 0, 0), {0.25, 0}, 1e-12);
  expect_point_near(at(v, 0, 3), {0.75, 0}, 1e-12);
  expect_point_near(at(v, 3, 0), {-0.25, 1}, 1e-12);
  // The column between moves by the blend (1/3)(-0.25) + (2/3)(0.25) of its ends.
  expect_point_near(at(v, 2, 3), {1 + 0.25 / 3, 2 * kThird}, 1e-12);
}

TEST(WarpPresetMesh, VerticalIsTheTransposedHorizontal) {
  const Rect frame{10, 20, 70, 45}, transposed{20, 10, 45, 70};
  for (int i = 2; i < geom::kWarpStyleCount; ++i) {
    const auto style = static_cast<WarpStyle>(i);
    const WarpPatch v = preset(style, 35, 20, -15, true, frame);
    const WarpPatch h = preset(style, 35, -15, 20, false, transposed);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const Point pv = at(v, r, c), ph = at(h, c, r);
        EXPECT_NEAR(pv.x, ph.y, 1e-12) << geom::warp_style_name(style);
        EXPECT_NEAR(pv.y, ph.x, 1e-12) << geom::warp_style_name(style);
      }
  }
}

TEST(MeshMapNormalized, MapsThroughThePatchInDocumentSpace) {
  const Rect frame{100, 50, 300, 150};
  const WarpPatch flag = preset(WarpStyle::Flag, 50, 0, 0, false, frame);
  expect_point_near(geom::mesh_map_normalized(flag, 100, 50), {100, 50}, 1e-9);
  expect_point_near(geom::mesh_map_normalized(flag, 300, 150), {300, 150}, 1e-9);
  // Along the top edge at s = 1/2 the cubic of (0, 0), (1/3, -1), (2/3, 1), (1, 0) gives y = 0;
  // at s = 1/4: 3 (9/16)(1/4)(-1) + 3 (3/4)(1/16)(1) = -9/32.
  expect_point_near(geom::mesh_map_normalized(flag, 200, 50), {200, 50}, 1e-9);
  expect_point_near(geom::mesh_map_normalized(flag, 150, 50), {150, 50 - 100 * 9.0 / 32}, 1e-9);
  const geom::BezierMesh mesh = geom::preset_patch_to_mesh(flag);
  EXPECT_EQ(mesh.us, (std::vector<double>{0, 1}));
  expect_point_near(mesh.points[1], {100 + 200 * kThird, 50 - 100}, 1e-9);
  expect_point_near(geom::mesh_eval(mesh, 0.25, 0), geom::mesh_map_normalized(flag, 150, 50), 1e-9);
}

TEST(WarpMapPoint, StylesAndTheirBorders) {
  const Rect frame{0, 0, 10, 10};
  Warp none{.bounds = frame};
  expect_point_near(geom::warp_map_point(none, 3, -4), {3, -4}, 0);

  Warp identity_preset{.style = WarpStyle::Bulge, .bounds = frame};
  expect_point_near(geom::warp_map_point(identity_preset, 3, 4), {3, 4}, 0);
  EXPECT_TRUE(geom::warp_is_identity(identity_preset));

  Warp flat{.style = WarpStyle::Flag, .bend = 40, .bounds = {0, 0, 0, 10}};
  expect_point_near(geom::warp_map_point(flat, 3, 4), {3, 4}, 0);
  EXPECT_TRUE(geom::warp_is_identity(flat));

  // A preset extrapolates beyond its frame: the flag's polynomial keeps bending.
  Warp flag{.style = WarpStyle::Flag, .bend = 40, .bounds = frame};
  EXPECT_FALSE(geom::warp_is_identity(flag));
  const WarpPatch patch = preset(WarpStyle::Flag, 40, 0, 0, false, frame);
  expect_point_near(geom::warp_map_point(flag, 15, 5), geom::mesh_map_normalized(patch, 15, 5),
                    1e-12);
  EXPECT_GT(std::fabs(geom::warp_map_point(flag, 15, 5).y - 5), 1);

  // A custom warp lands points outside its frame on the mesh border.
  geom::BezierMesh mesh = geom::mesh_new_grid(frame, 2, 2);
  mesh.points[mesh.points.size() / 2].x += 3; // move the centre anchor
  Warp custom{.style = WarpStyle::Custom, .bounds = frame, .mesh = mesh};
  expect_point_near(geom::warp_map_point(custom, 15, 5), {10, 5}, 1e-9);
  expect_point_near(geom::warp_map_point(custom, -5, -5), {0, 0}, 1e-9);
  expect_point_near(geom::warp_map_point(custom, 5, 5), {8, 5}, 1e-9);
  Warp meshless{.style = WarpStyle::Custom, .bounds = frame};
  expect_point_near(geom::warp_map_point(meshless, 15, 5), {15, 5}, 0);
  EXPECT_TRUE(geom::warp_is_identity(meshless));
}

TEST(WarpIsIdentity, CustomMeshAtTheLinearPlacementOfItsKnots) {
  const Rect frame{5, 5, 25, 15};
  geom::BezierMesh mesh = geom::mesh_fit({0, 0.3, 1}, {0, 1}, [&](double u, double v) {
    return Point{5 + 20 * u, 5 + 10 * v};
  });
  Warp warp{.style = WarpStyle::Custom, .bounds = frame, .mesh = mesh};
  EXPECT_TRUE(geom::warp_is_identity(warp));
  warp.mesh->points[4].y += 1e-10;
  EXPECT_TRUE(geom::warp_is_identity(warp));
  warp.mesh->points[4].y += 1e-8;
  EXPECT_FALSE(geom::warp_is_identity(warp));
}

TEST(WarpGridPoints, PresetSplitIntoEqualCellsTracesThePatch) {
  const Rect frame{10, 20, 110, 70};
  const Warp warp{.style = WarpStyle::Arc, .bend = 45, .hDistort = 10, .bounds = frame};
  const geom::BezierMesh grid = geom::warp_grid_points(warp, 3, 2);
  EXPECT_EQ(grid.us, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
  EXPECT_EQ(grid.vs, (std::vector<double>{0, 0.5, 1}));
  ASSERT_TRUE(geom::mesh_is_valid(grid));
  for (int j = 0; j <= 10; ++j)
    for (int i = 0; i <= 10; ++i) {
      const double u = i / 10.0, v = j / 10.0;
      expect_point_near(geom::mesh_eval(grid, u, v),
                        geom::warp_map_point(warp, 10 + 100 * u, 20 + 50 * v), 1e-9);
    }
}

TEST(WarpGridPoints, CellCountsAndFallbacks) {
  const Rect frame{0, 0, 8, 4};
  const Warp flag{.style = WarpStyle::Flag, .bend = 20, .bounds = frame};
  EXPECT_EQ(geom::warp_grid_points(flag, 0, 1).us.size(), 2u);
  EXPECT_EQ(geom::warp_grid_points(flag, 100, 1).us.size(), 65u);
  // Without a patch: the evenly divided identity grid.
  const Warp none{.bounds = frame};
  const geom::BezierMesh grid = geom::warp_grid_points(none, 4, 2);
  const geom::BezierMesh want = geom::mesh_new_grid(frame, 4, 2);
  ASSERT_EQ(grid.points.size(), want.points.size());
  for (std::size_t k = 0; k < grid.points.size(); ++k)
    expect_point_near(grid.points[k], want.points[k], 1e-12);
  // A custom mesh comes back as it is, whatever the counts.
  geom::BezierMesh mesh = geom::mesh_new_grid(frame, 2, 3);
  mesh.points[3].y -= 1;
  const Warp custom{.style = WarpStyle::Custom, .bounds = frame, .mesh = mesh};
  EXPECT_EQ(geom::warp_grid_points(custom, 7, 7), mesh);
}

} // namespace
