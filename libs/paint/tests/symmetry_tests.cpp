// Painting symmetry geometry: each mode's mirrored copies of a point, and the values copied.

#include "paint/symmetry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One point is mirrored about the centre (100, 50) in each mode, and the copies are compared in
// order. mirror_stroke_points returns one list per copy, so the mode sets the number of lists and
// the input sets the length of each. Only the position may change; the pen values must come
// through exactly.
TEST(Symmetry, MirrorsAPointForEveryMode) {
  struct Case {
    paint::SymmetryMode mode;
    std::vector<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {paint::SymmetryMode::Vertical, {{70, 20}}},
      {paint::SymmetryMode::Horizontal, {{130, 80}}},
      {paint::SymmetryMode::Dual, {{70, 20}, {130, 80}, {70, 80}}},
      {paint::SymmetryMode::Diagonal, {{70, 80}}},
      {static_cast<paint::SymmetryMode>(9), {{70, 20}}},
  };
  // The offset from the centre is (30, -30): mirroring x gives 200 - 130 = 70 and mirroring y
  // gives 100 - 20 = 80.
  paint::StrokePoint p;
  p.x = 130;
  p.y = 20;
  p.pressure = 0.3f;
  p.tilt_x = 12;
  p.rotation = 40;
  p.wheel = 0.2f;
  p.time_ms = 7;
  const std::vector<paint::StrokePoint> points{p};
  for (const Case &c : cases) {
    const paint::SymmetrySetting setting{100, 50, 0, c.mode};
    const auto copies = paint::mirror_stroke_points(setting, points);
    ASSERT_EQ(copies.size(), c.expected.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      ASSERT_EQ(copies[i].size(), 1u);
      const paint::StrokePoint &m = copies[i][0];
      EXPECT_NEAR(m.x, c.expected[i].first, 1e-9);
      EXPECT_NEAR(m.y, c.expected[i].second, 1e-9);
      EXPECT_EQ(m.pressure, p.pressure);
      EXPECT_EQ(m.tilt_x, p.tilt_x);
      EXPECT_EQ(m.rotation, p.rotation);
      EXPECT_EQ(m.wheel, p.wheel);
      EXPECT_EQ(m.time_ms, p.time_ms);
    }
  }
}

TEST(Symmetry, EmptyInputGivesEmptyCopies) {
  const auto copies = paint::mirror_stroke_points({0, 0, 0, paint::SymmetryMode::Dual},
                                                  std::vector<paint::StrokePoint>{});
  // Dual still returns its three lists, each without points.
  ASSERT_EQ(copies.size(), 3u);
  for (const auto &copy : copies)
    EXPECT_TRUE(copy.empty());
}

} // namespace
