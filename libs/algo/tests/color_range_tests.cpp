/*
 * Checks how Lab samples are turned into a selection plane by their position against a box. Most
 * cases send one sample through one_pixel, varying fuzziness, half steps and alpha. The last test
 * adds points that limit the selection by distance.
 */
#include "algo/color_range.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The three minimums come first, then the maximums: L from 40 to 60, a and b from -10 to 10.
const algo::ColorRangeBox kBox{40, -10, -10, 60, 10, 10};

float one_pixel(const algo::LabSample &s, float fuzziness, bool half_step,
                const std::optional<algo::LocalizedPoints> &local = std::nullopt) {
  // -1 cannot be a result, so it shows when a pixel was left unwritten.
  float out = -1;
  const algo::LabSample samples[] = {s};
  algo::color_range_rows({&out, 1}, samples, 1, kBox, fuzziness, half_step, local);
  return out;
}

TEST(ColorRange, SoftAndHardTests) {
  EXPECT_EQ(one_pixel({50, 0, 0, 1}, 40, false), 1.0f);
  EXPECT_EQ(one_pixel({50, 0, 0, 1}, 0, false), 1.0f);
  EXPECT_FLOAT_EQ(one_pixel({50, 15, 0, 1}, 40, false), 184.0f / 255);
  // Fuzziness 0 is a hard test with a small tolerance: 0.1 past the maximum 60 still counts as
  // inside, 0.2 does not.
  EXPECT_EQ(one_pixel({60.1f, 0, 0, 1}, 0, false), 1.0f);
  EXPECT_EQ(one_pixel({60.2f, 0, 0, 1}, 0, false), 0.0f);
  // Half steps: above a_max counts half a step more, below a_min by 0.4 counts nothing.
  EXPECT_FLOAT_EQ(one_pixel({50, 14.5f, 0, 1}, 40, true), 184.0f / 255);
  EXPECT_EQ(one_pixel({50, -10.4f, 0, 1}, 40, true), 1.0f);
  EXPECT_EQ(one_pixel({50, 0, 0, 0}, 40, false), -1.0f); // transparent: the plane keeps its value
}

TEST(ColorRange, LocalizedPointsFadeWithDistance) {
  std::vector<float> out(200, -1);
  const std::vector<algo::LabSample> samples(200, {50, 0, 0, 1});
  // The point sits at pixel 0 of a single row, so the index is the distance: 50 of 100 leaves
  // half.
  const algo::LocalizedPoints local{100, {{0, 0}}};
  algo::color_range_rows(out, samples, 200, kBox, 40, false, local);
  EXPECT_FLOAT_EQ(out[50], 0.5f);
  EXPECT_EQ(out[100], 0.0f);
  EXPECT_EQ(out[150], 0.0f);
  // An empty list of points selects nothing, unlike nullopt, which applies no distance limit.
  EXPECT_EQ(one_pixel({50, 0, 0, 1}, 40, false, algo::LocalizedPoints{100, {}}), 0.0f);
}

} // namespace
