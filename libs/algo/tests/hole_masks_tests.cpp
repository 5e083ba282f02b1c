/*
 * Checks mask dilation, the depth of a hole and the smooth filling of a hole. Masks are flat, row
 * by row, with 1 marking the hole.
 */
#include "algo/hole_masks.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HoleMasks, DilationAndHoleDepth) {
  std::vector<std::uint8_t> mask(9 * 7, 0);
  mask[3 * 9 + 4] = 1;
  // Radius 2 around (4, 3) must give a full 5 x 5 square, corners included.
  const auto grown = algo::dilate_mask(9, 7, mask, 2);
  for (std::size_t y = 0; y < 7; ++y)
    for (std::size_t x = 0; x < 9; ++x)
      EXPECT_EQ(grown[y * 9 + x], (x >= 2 && x <= 6 && y >= 1 && y <= 5) ? 1 : 0) << x << "," << y;
  EXPECT_EQ(algo::dilate_mask(9, 7, mask, 0), mask);
  EXPECT_EQ(algo::dilate_mask(9, 6, mask, 2), mask); // length mismatch: a copy

  // A 5 x 5 hole in a 9 x 9 image is 3 deep at its centre.
  std::vector<std::uint8_t> hole(81, 0);
  for (std::size_t y = 2; y < 7; ++y)
    for (std::size_t x = 2; x < 7; ++x)
      hole[y * 9 + x] = 1;
  EXPECT_EQ(algo::max_hole_distance(9, 9, hole), 3u);
  // With no pixel outside the hole there is nothing to measure from, so the largest 32-bit value
  // stands for unbounded. An empty hole and a length mismatch both give 0.
  EXPECT_EQ(algo::max_hole_distance(9, 9, std::vector<std::uint8_t>(81, 1)), 0xFFFFFFFFu);
  EXPECT_EQ(algo::max_hole_distance(9, 9, std::vector<std::uint8_t>(81, 0)), 0u);
  EXPECT_EQ(algo::max_hole_distance(9, 8, hole), 0u);
}

TEST(HoleMasks, HarmonicFillOfARampIsTheRamp) {
  const std::size_t w = 40, h = 24;
  std::vector<std::uint8_t> mask(w * h, 1);
  std::vector<float> plane(w * h, 0.0f);
  for (std::size_t y = 0; y < h; ++y) {
    // Only the left column, at 0, and the right column, at 1, are fixed. The top and bottom rows
    // are hole too, so the solution depends on x alone and is the straight line x / (w - 1).
    mask[y * w] = mask[y * w + w - 1] = 0;
    plane[y * w + w - 1] = 1.0f;
  }
  algo::harmonic_fill(w, h, mask, plane, 0, {});
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      ASSERT_NEAR(plane[y * w + x], static_cast<float>(x) / (w - 1), 5e-3) << x << "," << y;
  // Nothing fixed, or a stop from the start: the plane is untouched.
  std::vector<float> untouched(w * h, 0.25f);
  algo::harmonic_fill(w, h, std::vector<std::uint8_t>(w * h, 1), untouched, 0, {});
  algo::harmonic_fill(w, h, mask, untouched, 0, [] { return true; });
  EXPECT_EQ(untouched, std::vector<float>(w * h, 0.25f));
}

} // namespace
