/*
 * Checks smart blur against hand-worked values and a small reference sum. Images hold interleaved
 * samples with a rectangle and a channel count, and the blur returns the samples of the target
 * rectangle alone, row by row. The last argument picks the output: 0 is the blurred picture, 1
 * paints white edges on black, and 2 leaves pixels off the edges as they were.
 */
#include "algo/smart_blur.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;

TEST(SmartBlur, OffsetGrids) {
  // 29 is the number of integer points with dx * dx + dy * dy <= 9, centre included; 317 below is
  // the same count for radius 10.
  EXPECT_EQ(algo::smart_blur_offsets(3, 3, 1).size(), 29u);
  const auto low = algo::smart_blur_offsets(10, 10, 3);
  EXPECT_EQ(low.size(), 33u);
  EXPECT_EQ(std::count(low.begin(), low.end(), std::array<std::int32_t, 2>{0, 0}), 0);
  EXPECT_EQ(algo::smart_blur_offsets(10, 10, 1).size(), 317u);
  EXPECT_EQ(algo::smart_blur_offsets(100, 100, 9).size(), 385u);
  EXPECT_EQ(algo::smart_blur_offsets(0.71f, 1, 1).size(), 5u);
}

TEST(SmartBlur, NormalModeAveragesOnlyCloseNeighbours) {
  // Two flat halves 0.2 and 0.8: nothing crosses the edge at threshold 25.
  algo::FloatImage src{{}, {0, 0, 20, 10}, 1};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      src.data.push_back(x < 10 ? 0.2f : 0.8f);
  const std::vector<float> out =
      algo::smart_blur(src, {2, 2, 18, 8}, ColorMode::Grayscale, false, 2, 25, 2, 0);
  // The target starts at x = 2 and is 16 wide, so output column 8 is x = 10, the first bright one.
  for (std::size_t i = 0; i < out.size(); ++i)
    ASSERT_FLOAT_EQ(out[i], i % 16 < 8 ? 0.2f : 0.8f) << i;
  const algo::FloatImage noise = algo_test::noise_image({0, 0, 9, 9}, 3, 4);
  EXPECT_EQ(algo::smart_blur(noise, noise.rect, ColorMode::Rgb, false, 0.5f, 100, 2, 0),
            noise.data);
  const std::vector<float> wide =
      algo::smart_blur(noise, {4, 4, 5, 5}, ColorMode::Rgb, false, 1, 100, 2, 0);
  // Threshold 100 accepts every neighbour that differs by at most 0.392 in all channels.
  double want[3] = {};
  int count = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx * dx + dy * dy > 1)
        continue;
      const float *nb = noise.data.data() + noise.index(4 + dx, 4 + dy);
      const float *cx = noise.data.data() + noise.index(4, 4);
      bool ok = true;
      // A neighbour counts only if every channel passes; the centre differs from itself by 0, so
      // count is at least 1.
      for (int k = 0; k < 3; ++k)
        ok = ok && std::fabs(nb[k] - cx[k]) <= 100.0f / 255;
      if (!ok)
        continue;
      ++count;
      for (int k = 0; k < 3; ++k)
        want[k] += nb[k];
    }
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(wide[static_cast<std::size_t>(k)], want[k] / count, 1e-6);
}

TEST(SmartBlur, EdgeModesPaintWhiteOnEdgesAndKeepAlpha) {
  algo::FloatImage src{{}, {0, 0, 6, 1}, 2};
  for (int x = 0; x < 6; ++x)
    src.data.insert(src.data.end(), {x < 3 ? 0.1f : 0.9f, 0.5f});
  const std::vector<float> edges =
      algo::smart_blur(src, {1, 0, 5, 1}, ColorMode::Grayscale, true, 3, 25, 2, 1);
  // Every pixel touches the outside (row above and below read 0), so all are edges here.
  EXPECT_THAT(edges, ::testing::ElementsAre(1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.5f));
  // Even against the 0 read outside, 0.01 differs by less than 25 / 255 (about 0.098), so the
  // centre is no edge: black in mode 1, unchanged in mode 2.
  algo::FloatImage tall{std::vector<float>(5 * 5, 0.01f), {0, 0, 5, 5}, 1};
  const std::vector<float> black =
      algo::smart_blur(tall, {2, 2, 3, 3}, ColorMode::Grayscale, false, 3, 25, 2, 1);
  EXPECT_THAT(black, ::testing::ElementsAre(0.0f));
  const std::vector<float> overlay =
      algo::smart_blur(tall, {2, 2, 3, 3}, ColorMode::Grayscale, false, 3, 25, 2, 2);
  EXPECT_THAT(overlay, ::testing::ElementsAre(0.01f));
}

} // namespace
