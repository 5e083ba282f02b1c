// Dab dynamics: reproducible randomness, dab counts, fade and tilt controls, per-stroke colour,
// and colour deposited per pixel landing in the layer as the dab's own colour.

#include "paint/curve_eval.hpp"
#include "paint/dab_dynamics.hpp"
#include "paint/dab_stamp.hpp"
#include "paint/stroke_into_layer.hpp"
#include "paint/stroke_stepper.hpp"

#include "paint_test_surfaces.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

paint::StrokeSample sample_with_index(std::uint64_t index) {
  paint::StrokeSample s;
  s.index = index;
  return s;
}

std::vector<paint::StrokePoint> dynamics_line() {
  std::vector<paint::StrokePoint> points(2);
  points[1].x = 60;
  points[1].y = 30;
  return points;
}

TEST(DabDynamics, TheSameSeedGivesTheSameDabsAndAnotherSeedOthers) {
  paint::BrushSettings brush;
  brush.shape_dynamics.enabled = true;
  brush.shape_dynamics.size.jitter = 1;
  brush.shape_dynamics.angle.jitter = 1;
  brush.scattering.enabled = true;
  brush.scattering.scatter.jitter = 2;
  brush.seed = 7;
  const auto points = dynamics_line();
  // The run is repeated with an unchanged brush, so this equality fails if stroke_dabs keeps
  // random state between calls.
  const std::vector<paint::Dab> a = paint::stroke_dabs(points, brush);
  EXPECT_EQ(paint::stroke_dabs(points, brush), a);
  brush.seed = 8;
  const std::vector<paint::Dab> b = paint::stroke_dabs(points, brush);
  // The dabs are compared pairwise, so the counts must agree first: the seed may alter size and
  // angle here, but not how many dabs are laid down.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_NE(a[i].radius, b[i].radius);
    EXPECT_NE(a[i].angle, b[i].angle);
  }
  // The range is half open: 0 is allowed and 1 is not.
  EXPECT_LT(paint::unit_random(3, 5, 9), 1.0f);
  EXPECT_GE(paint::unit_random(3, 5, 9), 0.0f);
}

TEST(DabDynamics, ScatteringCountIsHeldToOneToSixteen) {
  paint::BrushSettings brush;
  brush.scattering.enabled = true;
  // A count of 0 still gives one dab, 3 passes through unchanged, and 40 is cut to 16.
  for (const auto &[count, dabs] : {std::pair{0u, 1u}, {3u, 3u}, {40u, 16u}}) {
    brush.scattering.count = count;
    // A new state for each case makes the counter check below start from nothing; it must advance
    // by the dabs emitted, not by the count requested.
    paint::DynamicsState state;
    std::vector<paint::Dab> out;
    paint::dab_dynamics(brush, state, paint::StrokeSample{}, out);
    EXPECT_EQ(out.size(), dabs) << count;
    EXPECT_EQ(state.dab_counter, dabs);
  }
}

TEST(DabDynamics, FadeAndTiltControls) {
  paint::Dynamic fade;
  fade.control = paint::DynamicControl::Fade;
  fade.fade_steps = 10;
  // The fade falls linearly over its steps: index 5 of 10 leaves 0.5, index 10 leaves 0, and index
  // 30 stays at 0 instead of going negative.
  EXPECT_FLOAT_EQ(paint::control_value(fade, sample_with_index(5)), 0.5f);
  EXPECT_FLOAT_EQ(paint::control_value(fade, sample_with_index(10)), 0.0f);
  EXPECT_FLOAT_EQ(paint::control_value(fade, sample_with_index(30)), 0.0f);
  paint::BrushSettings brush;
  brush.shape_dynamics.enabled = true;
  brush.shape_dynamics.angle.control = paint::DynamicControl::PenTilt;
  paint::DynamicsState state;
  std::vector<paint::Dab> out;
  paint::dab_dynamics(brush, state, paint::StrokeSample{}, out);
  // A default sample must give an angle of exactly 0, so this comparison has no tolerance.
  EXPECT_EQ(out.front().angle, 0.0f);
}

TEST(DabDynamics, CurvesShapeTheControl) {
  const paint::ResponseCurve identity;
  EXPECT_FLOAT_EQ(paint::eval_curve(identity, 0.3f), 0.3f);
  // Inputs above 1 are held to the end of the curve, so 2.0 reads as 1.0.
  EXPECT_FLOAT_EQ(paint::eval_curve(identity, 2.0f), 1.0f);
  // Both end points have the same height, so an input between them must give 0.25, whatever the
  // interpolation weight.
  const std::pair<float, float> flat[] = {{0, 0.25f}, {1, 0.25f}};
  EXPECT_FLOAT_EQ(paint::eval_curve(paint::transfer_curve_from_points(flat), 0.7f), 0.25f);
}

TEST(DabDynamics, PerStrokeColourIsSharedByEveryDab) {
  paint::BrushSettings brush;
  brush.color = {1, 0, 0, 1};
  brush.color_dynamics.enabled = true;
  brush.color_dynamics.per_tip = false;
  brush.color_dynamics.hue_jitter = 1;
  brush.seed = 3;
  // The set compares floats exactly, so even a tiny difference between two dabs would count as a
  // second colour.
  std::set<std::array<float, 4>> colours;
  for (const paint::Dab &dab : paint::stroke_dabs(dynamics_line(), brush))
    colours.insert(dab.color);
  EXPECT_EQ(colours.size(), 1u);
  brush.color_dynamics.per_tip = true;
  colours.clear();
  for (const paint::Dab &dab : paint::stroke_dabs(dynamics_line(), brush))
    colours.insert(dab.color);
  // With the same seed, switching to per-tip jitter must spread the hues; a bound above 5
  // tolerates some repeats without accepting a single shared colour.
  EXPECT_GT(colours.size(), 5u);
}

TEST(DabDynamics, ColourDepositedPerPixelIsTheDabsColour) {
  // Foreground to background jitter per dab; one widely spaced hard dab per pixel region.
  paint::BrushSettings brush;
  brush.size = 10;
  brush.spacing = 3; // 30 px apart: the dabs never overlap
  // Without this, pressure could change the dab size and so the spacing that keeps the dabs apart.
  brush.pressure_size = false;
  brush.color = {1, 0, 0, 1};
  brush.background = {0, 0, 1, 1};
  brush.color_dynamics.enabled = true;
  brush.color_dynamics.fg_bg.jitter = 1;
  brush.seed = 11;
  // Float samples keep the 1e-5 tolerance below meaningful; one 8-bit step is already about 0.004.
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {1, 1, 1, 1});
  const auto points = dynamics_line();
  paint::render_stroke_on_surface(layer, brush, points, nullptr, false, 1);
  // The dabs are generated again rather than taken from the renderer, which works because the
  // fixed seed gives the same positions and colours in both calls.
  const std::vector<paint::Dab> dabs = paint::stroke_dabs(points, brush);
  // From the origin to (60, 30) is about 67 px, so dabs 30 px apart fall at 0, 30 and 60 px.
  ASSERT_EQ(dabs.size(), 3u);
  for (const paint::Dab &dab : dabs) {
    // The casts truncate, which picks the pixel holding the dab's centre as long as the
    // coordinates are not negative.
    const auto px = paint_test::rgba_at(layer, static_cast<int>(dab.x), static_cast<int>(dab.y));
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(px[k], dab.color[k], 1e-5) << dab.x << " channel " << k;
  }
}

TEST(DabDynamics, TiltProjectionHalvesTheWidthAlongItsDirection) {
  paint::BrushSettings brush;
  brush.aliased = true;
  paint::Dab dab;
  dab.x = 40.5;
  dab.y = 40.5;
  dab.radius = 10.5f;
  dab.projection = 0.5f;
  const geom::IntRect r = paint::dab_bounds(paint::dab_params_from_settings(brush), dab);
  std::vector<float> mask;
  paint::stamp_dab(paint::dab_params_from_settings(brush), dab, r, mask);
  // Covered pixels are counted along the row and the column through pixel (40, 40), whose middle
  // is the dab's centre.
  int across = 0, down = 0;
  for (int x = r.x0; x < r.x1; ++x)
    across += mask[static_cast<std::size_t>(40 - r.y0) * r.width() + (x - r.x0)] > 0;
  for (int y = r.y0; y < r.y1; ++y)
    down += mask[static_cast<std::size_t>(y - r.y0) * r.width() + (40 - r.x0)] > 0;
  // Down the column, centres up to 10 px away lie within the radius of 10.5, giving 21. Across,
  // the projection leaves 5.25 px, which admits offsets of -5 to 5, giving 11.
  EXPECT_EQ(down, 21);
  EXPECT_EQ(across, 11);
}

} // namespace
