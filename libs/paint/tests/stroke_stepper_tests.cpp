// Stroke stepping: where the dabs of a stroke fall, by distance, by time, by pixel and while the
// pen rests, and that batches do not change the result.

#include "paint/stroke_stepper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Points are fed to a stepper, which appends dabs to a list and carries what is left of the
// distance or time over to the next feed. end_stroke comes last and supplies the dab of a stroke
// that has none yet. stroke_dabs goes from points to dabs in one call, and its result must equal
// that of separate feeds followed by end_stroke. Pressure sizing is switched off in the helper so
// that radius and step stay constant unless a test turns it on.
paint::BrushSettings spaced_brush(float size, float spacing) {
  paint::BrushSettings brush;
  brush.size = size;
  brush.spacing = spacing;
  brush.pressure_size = false;
  return brush;
}

paint::StrokePoint at(double x, double y, double time_ms = 0) {
  paint::StrokePoint p;
  p.x = x;
  p.y = y;
  p.time_ms = time_ms;
  return p;
}

TEST(StrokeStepper, DistanceSpacingPlacesDabsAtEverySpacingStep) {
  const std::vector<paint::StrokePoint> points{at(0, 0), at(10, 0)};
  // A size of 20 at 25 % spacing makes a step of 5 px.
  paint::StrokeStepper stepper = paint::stroke_stepper_new(spaced_brush(20, 0.25f), 1);
  std::vector<paint::Dab> dabs;
  paint::feed_stroke_points(stepper, points, dabs);
  ASSERT_EQ(dabs.size(), 3u);
  EXPECT_DOUBLE_EQ(dabs[0].x, 0);
  EXPECT_DOUBLE_EQ(dabs[1].x, 5);
  EXPECT_DOUBLE_EQ(dabs[2].x, 10);
  // The last dab fell exactly on the end point, so a full step remains until the next one.
  EXPECT_DOUBLE_EQ(stepper.main.next_dab_distance, 5);
  paint::end_stroke(stepper, dabs);
  // The stroke already has dabs, so ending it adds none.
  EXPECT_EQ(dabs.size(), 3u);
}

TEST(StrokeStepper, DabCountFollowsLengthOverSpacing) {
  // A 100 px brush at 25 % spacing steps 25 px: 1 + floor(1000 / 25) dabs along 1000 px.
  const std::vector<paint::StrokePoint> points{at(0, 0), at(1000, 0)};
  EXPECT_EQ(paint::stroke_dabs(points, spaced_brush(100, 0.25f)).size(), 41u);
  // A spacing below 1 % counts as 1 %; a 5 px brush then steps at the 0.5 px floor.
  const std::vector<paint::StrokePoint> short_line{at(0, 0), at(10, 0)};
  // One percent of 5 px would be 0.05 px, which the floor lifts to 0.5 px: 10 / 0.5 = 20 steps
  // plus the first dab.
  EXPECT_EQ(paint::stroke_dabs(short_line, spaced_brush(5, 0.001f)).size(), 21u);
}

TEST(StrokeStepper, ASinglePointGetsItsDabWhenTheStrokeEnds) {
  const std::vector<paint::StrokePoint> points{at(3, 4)};
  paint::StrokeStepper stepper = paint::stroke_stepper_new(spaced_brush(20, 0.25f), 1);
  std::vector<paint::Dab> dabs;
  paint::feed_stroke_points(stepper, points, dabs);
  // One point has no length to step along, so the feed holds its dab back until the stroke is
  // known to be over.
  EXPECT_TRUE(dabs.empty());
  paint::end_stroke(stepper, dabs);
  ASSERT_EQ(dabs.size(), 1u);
  EXPECT_DOUBLE_EQ(dabs[0].x, 3);
  // Ending twice must not place the dab a second time.
  paint::end_stroke(stepper, dabs);
  EXPECT_EQ(dabs.size(), 1u);
}

TEST(StrokeStepper, SpacingOffPlacesDabsByTime) {
  paint::BrushSettings brush = spaced_brush(20, 0.25f);
  brush.spacing_enabled = false;
  const std::vector<paint::StrokePoint> points{at(0, 0, 0), at(100, 0, 100)};
  paint::StrokeStepper stepper = paint::stroke_stepper_new(brush, 1);
  std::vector<paint::Dab> dabs;
  paint::feed_stroke_points(stepper, points, dabs);
  EXPECT_EQ(dabs.size(), 13u); // the first dab, then one each 8 ms
  // Dabs fall at 0, 8, ... 96 ms. The stroke stops at 100 ms, 4 ms past the last dab, and that
  // remainder is carried for the next feed.
  EXPECT_DOUBLE_EQ(stepper.main.spacing_off_time, 4);
}

TEST(StrokeStepper, BuildUpRepeatsDabsWhileThePenRests) {
  paint::BrushSettings brush = spaced_brush(20, 0.25f);
  brush.build_up = true;
  const std::vector<paint::StrokePoint> resting{at(5, 5, 0), at(5, 5, 1000)};
  // The pen does not move, so distance gives nothing; 20 further dabs in 1000 ms means one every
  // 50 ms.
  EXPECT_EQ(paint::stroke_dabs(resting, brush).size(), 21u);
  const std::vector<paint::StrokePoint> long_rest{at(5, 5, 0), at(5, 5, 30000)};
  // At that rate 30 seconds would give 600 repeats. Such a long gap yields one extra dab instead,
  // which keeps the list short.
  EXPECT_EQ(paint::stroke_dabs(long_rest, brush).size(), 2u);
}

TEST(StrokeStepper, ThinAliasedBrushesStepPixelByPixel) {
  paint::BrushSettings brush = spaced_brush(1, 0.25f);
  brush.aliased = true;
  const std::vector<paint::StrokePoint> points{at(0.5, 0.5), at(4.5, 0.5)};
  const std::vector<paint::Dab> dabs = paint::stroke_dabs(points, brush);
  // One dab on each pixel centre from 0.5 to 4.5. Ordinary spacing would step at the 0.5 px floor
  // and give nine.
  ASSERT_EQ(dabs.size(), 5u);
  for (std::size_t i = 0; i < dabs.size(); ++i) {
    EXPECT_DOUBLE_EQ(dabs[i].x, 0.5 + static_cast<double>(i));
    EXPECT_DOUBLE_EQ(dabs[i].y, 0.5);
  }
}

TEST(StrokeStepper, CatchUpSmoothingKeepsHalfTheDistancePerSixteenMilliseconds) {
  // A spacing of 100 means 100 brush sizes, a step of 2000 px, so later dabs play no part and only
  // the smoothed position matters.
  paint::BrushSettings brush = spaced_brush(20, 100);
  brush.smoothing.amount = 0.5f;
  paint::StrokeStepper stepper = paint::stroke_stepper_new(brush, 1);
  std::vector<paint::Dab> dabs;
  const std::vector<paint::StrokePoint> points{at(0, 0, 0), at(100, 0, 32)};
  paint::feed_stroke_points(stepper, points, dabs);
  // The position is optional, and reading it below is valid only when it is set.
  ASSERT_TRUE(stepper.smoothed);
  // 32 ms is two periods of 16 ms, so 0.5 * 0.5 of the 100 px is still to go: 100 - 25 = 75.
  EXPECT_DOUBLE_EQ(stepper.smoothed->x, 75);
}

TEST(StrokeStepper, BatchesGiveTheSameDabsAsOneFeed) {
  paint::BrushSettings brush = spaced_brush(12, 0.3f);
  brush.pressure_size = true;
  std::vector<paint::StrokePoint> points;
  for (int i = 0; i < 40; ++i) {
    paint::StrokePoint p = at(i * 3.7, std::sin(i * 0.3) * 20, i * 5.0);
    // Position, time and pressure all vary from point to point, so anything lost between two
    // batches would show in the dabs.
    p.pressure = 0.3f + 0.015f * static_cast<float>(i);
    points.push_back(p);
  }
  const std::vector<paint::Dab> whole = paint::stroke_dabs(points, brush);
  paint::StrokeStepper stepper = paint::stroke_stepper_new(brush, 1);
  std::vector<paint::Dab> split;
  // Forty points make five batches of seven and a last one of five, hence the min on the length.
  for (std::size_t i = 0; i < points.size(); i += 7)
    paint::feed_stroke_points(
        stepper, std::span(points).subspan(i, std::min<std::size_t>(7, points.size() - i)), split);
  paint::end_stroke(stepper, split);
  // The comparison covers whole dabs, not just their number, so the split must not alter order or
  // values.
  EXPECT_EQ(split, whole);
}

TEST(StrokeStepper, PressureSizesTheDabs) {
  // This brush does not come from the helper: the first check relies on pressure sizing being on
  // by default.
  paint::BrushSettings brush;
  brush.size = 40;
  paint::StrokePoint p = at(1, 1);
  p.pressure = 0.3f;
  const std::vector<paint::StrokePoint> points{p};
  // The full radius is 20, and a pressure of 0.3 scales it to 6.
  EXPECT_FLOAT_EQ(paint::stroke_dabs(points, brush).front().radius, 6);
  brush.pressure_size = false;
  EXPECT_FLOAT_EQ(paint::stroke_dabs(points, brush).front().radius, 20);
  brush.size = 0.5f;
  brush.pressure_size = true;
  p.pressure = 0;
  const std::vector<paint::StrokePoint> light{p};
  // The full radius would be 0.25 and zero pressure would shrink it to nothing, but the radius
  // stops at 0.5.
  EXPECT_FLOAT_EQ(paint::stroke_dabs(light, brush).front().radius, 0.5f);
}

} // namespace
