/*
 * Tests the median filter with its dust and scratches variant, and the noise generator. Median
 * results are compared with a plain sort of each disc window, including windows that reach past
 * the source. Noise must depend on the seed and the pixel's absolute position and not on the tile
 * being rendered, so that neighbouring tiles join without a seam.
 */
#include "algo/noise.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using ::testing::Each;

// The median of the disc window by sorting, zeros outside the source.
float sorted_median(const algo::FloatImage &src, std::int32_t x, std::int32_t y, std::size_t c,
                    std::int32_t r) {
  std::vector<float> window;
  for (const algo::DiscOffset o : algo::disc_offsets(r)) {
    const std::int32_t sx = x + o.dx, sy = y + o.dy;
    window.push_back(src.contains(sx, sy) ? src.data[src.index(sx, sy) + c] : 0.0f);
  }
  // Sorting needs a consistent order, so this reference suits finite samples. Disc windows have an
  // odd size, which makes the middle unique: index 4 of 9.
  std::sort(window.begin(), window.end());
  return window[window.size() / 2];
}

TEST(Median, DiscSizes) {
  // Radius 1 covers the full 3 x 3 square; radius 2 is a 5 x 5 square without its four corners.
  EXPECT_EQ(algo::disc_offsets(1).size(), 9u);
  EXPECT_EQ(algo::disc_offsets(2).size(), 21u);
  EXPECT_EQ(algo::disc_offsets(3).size(), 37u);
  EXPECT_EQ(algo::disc_offsets(4).size(), 69u);
  EXPECT_EQ(algo::disc_offsets(5).size(), 97u);
}

struct MedianCase {
  float radius;
  bool byte_exact;
  geom::IntRect source, target;
};

TEST(Median, SlidingHistogramEqualsSortingEachWindow) {
  const MedianCase cases[] = {
      {1, false, {0, 0, 12, 9}, {0, 0, 12, 9}},
      {2, true, {-3, -3, 20, 15}, {0, 0, 17, 12}},
      {2, false, {-3, -3, 20, 15}, {0, 0, 17, 12}},
      {3, true, {0, 0, 30, 25}, {0, 0, 30, 25}}, // the window reaches beyond the source
      {3, false, {0, 0, 30, 25}, {4, 2, 27, 22}},
      {1.5f, false, {0, 0, 9, 9}, {0, 0, 9, 9}},
      {7, true, {-8, -8, 50, 44}, {0, 0, 42, 36}},
      {12, false, {0, 0, 40, 33}, {0, 0, 40, 33}},
  };
  for (const MedianCase &mc : cases) {
    SCOPED_TRACE(::testing::Message() << mc.radius << (mc.byte_exact ? " bytes" : " floats"));
    algo::FloatImage src = algo_test::noise_image(mc.source, 2, 13);
    // Rounding to multiples of 1/255 gives many equal samples, as byte images do; the other cases
    // keep finer float values. The filter must match the sort for both.
    if (mc.byte_exact)
      for (float &v : src.data)
        v = std::round(v * 255.0f) / 255.0f;
    const std::vector<float> got = algo::median_dust_scratches(src, mc.target, mc.radius, false, 0);
    const std::vector<float> dust0 =
        algo::median_dust_scratches(src, mc.target, mc.radius, true, 0);
    // Halves round away from zero, so the 1.5 case is filtered with radius 2.
    const auto r = static_cast<std::int32_t>(std::round(mc.radius));
    // The output is row by row with interleaved channels, so i advances in step with the three
    // loops.
    std::size_t i = 0;
    for (std::int32_t y = mc.target.y0; y < mc.target.y1; ++y)
      for (std::int32_t x = mc.target.x0; x < mc.target.x1; ++x)
        for (std::size_t c = 0; c < 2; ++c, ++i) {
          ASSERT_EQ(got[i], sorted_median(src, x, y, c, r)) << x << "," << y << "," << c;
          // Dust & Scratches with threshold 0 keeps only samples equal to the median.
          ASSERT_EQ(dust0[i], got[i]);
        }
  }
}

TEST(Median, LinesGoSolidAreasStayAndHighThresholdKeepsAll) {
  algo::FloatImage line{std::vector<float>(15 * 15, 0.0f), {0, 0, 15, 15}, 1};
  for (std::int32_t y = 0; y < 15; ++y)
    line.data[line.index(7, y)] = 1.0f;
  // The margin of 3 keeps a radius 3 window inside the image. Otherwise zeros from outside would
  // enter the windows of the solid image below.
  const geom::IntRect inner{3, 3, 12, 12};
  // Radius 1.4 rounds to 1, where the line fills at most 3 of 9 samples; at radius 3 it fills at
  // most 7 of 37. The median is 0 in both cases.
  EXPECT_THAT(algo::median_dust_scratches(line, inner, 1.4f, false, 0), Each(0.0f));
  EXPECT_THAT(algo::median_dust_scratches(line, inner, 3, false, 0), Each(0.0f));
  const algo::FloatImage solid{std::vector<float>(15 * 15, 0.4f), {0, 0, 15, 15}, 1};
  EXPECT_THAT(algo::median_dust_scratches(solid, inner, 3, false, 0), Each(0.4f));
  const algo::FloatImage noise = algo_test::noise_image({0, 0, 15, 15}, 3, 2);
  EXPECT_EQ(algo::median_dust_scratches(noise, noise.rect, 3, true, 255),
            algo::median_dust_scratches(noise, noise.rect, 0, false, 0));
  // Radius 0.4 rounds to 0, which returns the source.
  EXPECT_EQ(algo::median_dust_scratches(noise, noise.rect, 0.4f, false, 0), noise.data);
}

TEST(Median, TotalOrderAndNonFiniteValues) {
  // -0 sorts before +0; NaN and infinities take part in the order instead of breaking it.
  algo::FloatImage odd{
      {-0.0f, 0.0f, 0.0f, -0.0f, -0.0f, INFINITY, std::nanf(""), -INFINITY, 0.5f}, {0, 0, 3, 3}, 1};
  const std::vector<float> m3 = algo::median_dust_scratches(odd, {1, 1, 2, 2}, 1, false, 0);
  // Sorted, the window is -inf, three times -0, twice +0, 0.5, inf, NaN, so index 4 is +0. The
  // bits are compared because -0 == +0 would hide a wrong order.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(m3[0]), std::bit_cast<std::uint32_t>(0.0f));
  const std::vector<float> m2 = algo::median_dust_scratches(odd, odd.rect, 2, false, 0);
  EXPECT_EQ(m2.size(), 9u);
}

TEST(AddNoise, SameAcrossTilesAndSeeds) {
  const algo::FloatImage src = algo_test::noise_image({0, 0, 40, 30}, 4, 6);
  for (const bool gaussian : {false, true}) {
    const std::vector<float> whole = algo::add_noise(src, src.rect, true, 50, gaussian, false, 7);
    const geom::IntRect tile{10, 5, 22, 19};
    const std::vector<float> part = algo::add_noise(src, tile, true, 50, gaussian, false, 7);
    std::size_t i = 0;
    for (std::int32_t y = tile.y0; y < tile.y1; ++y)
      for (std::int32_t x = tile.x0; x < tile.x1; ++x)
        for (std::size_t c = 0; c < 4; ++c, ++i)
          ASSERT_EQ(part[i], whole[(static_cast<std::size_t>(y) * 40 + x) * 4 + c]);
    EXPECT_NE(algo::add_noise(src, src.rect, true, 50, gaussian, false, 8), whole);
    for (std::size_t p = 3; p < whole.size(); p += 4)
      ASSERT_EQ(whole[p], src.data[p]); // alpha never changes
  }
}

TEST(AddNoise, MonochromaticAndTransparentPixels) {
  algo::FloatImage src{{}, {0, 0, 16, 16}, 4};
  for (int i = 0; i < 256; ++i)
    src.data.insert(src.data.end(), {1.0f, 1.0f, 1.0f, i == 0 ? 0.0f : 1.0f});
  const std::vector<float> mono = algo::add_noise(src, src.rect, true, 40, false, true, 3);
  const std::vector<float> colour = algo::add_noise(src, src.rect, true, 40, false, false, 3);
  // Pixel 0 is fully transparent and keeps its samples, so the loop below starts at pixel 1.
  EXPECT_EQ(std::vector<float>(mono.begin(), mono.begin() + 4), (std::vector<float>{1, 1, 1, 0}));
  bool above_one = false;
  for (std::size_t p = 4; p < mono.size(); p += 4) {
    ASSERT_EQ(mono[p], mono[p + 1]);
    ASSERT_EQ(mono[p], mono[p + 2]);
    // Both modes draw the same value for the first channel; monochromatic noise then repeats it in
    // the other two.
    ASSERT_EQ(colour[p], mono[p]);
    // Uniform noise of amount 40 stays within 40 / 200 = 0.2 on either side.
    ASSERT_LE(std::fabs(mono[p] - 1.0f), 0.2f + 1e-6f);
    above_one = above_one || mono[p] > 1.0f;
  }
  EXPECT_TRUE(above_one); // nothing clamps
}

TEST(AddNoise, GaussianSpreadIsAmountOver400) {
  const algo::FloatImage grey{std::vector<float>(200 * 200, 0.5f), {0, 0, 200, 200}, 1};
  const std::vector<float> out = algo::add_noise(grey, grey.rect, false, 40, true, false, 1);
  double sum = 0, sq = 0;
  for (const float v : out) {
    sum += v - 0.5;
    sq += (v - 0.5) * (v - 0.5);
  }
  const double n = static_cast<double>(out.size());
  // With 40000 samples and a spread of 0.1 the mean has a standard error of 0.0005, so the
  // tolerance is four of those. The fixed seed keeps the outcome repeatable.
  EXPECT_NEAR(sum / n, 0.0, 0.002);
  EXPECT_NEAR(std::sqrt(sq / n), 0.1, 0.003);
}

} // namespace
