#include "compose/distance_field.hpp"
#include "compose/map_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

namespace compose {
namespace {

Map dot(std::uint64_t w, std::uint64_t h, std::uint64_t x, std::uint64_t y, float v = 1.0f) {
  Map map{std::vector<float>(w * h, 0.0f), w, h};
  map.values[y * w + x] = v;
  return map;
}

// Direct separable convolution with the kernel, outside pixels 0.
Map convolve(const Map &map, const BlurKernel &k) {
  const auto w = static_cast<std::int64_t>(map.width), h = static_cast<std::int64_t>(map.height);
  const auto r = static_cast<std::int64_t>(k.radius);
  std::vector<double> tmp(map.values.size());
  Map out{std::vector<float>(map.values.size()), map.width, map.height};
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      for (std::int64_t i = -r; i <= r; ++i)
        if (x + i >= 0 && x + i < w)
          tmp[y * w + x] += k.weights[i + r] * map.values[y * w + x + i];
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      double sum = 0;
      for (std::int64_t i = -r; i <= r; ++i)
        if (y + i >= 0 && y + i < h)
          sum += k.weights[i + r] * tmp[(y + i) * w + x];
      out.values[y * w + x] = static_cast<float>(sum);
    }
  return out;
}

TEST(BlurKernel, SmallSizesDoNothingAndOneAndAHalfHasRadiusTwo) {
  for (float size : {1.0f, 0.0f, -4.0f, NAN, 0.5f}) {
    EXPECT_EQ(blur_kernel(size).radius, 0u) << size;
    Map map = dot(5, 5, 2, 2);
    const Map before = map;
    effects::blur(map, size);
    EXPECT_EQ(map, before) << size;
  }
  const BlurKernel k = blur_kernel(1.5f);
  ASSERT_EQ(k.radius, 2u);
  // Box 0.25, 1, 0.25 normalised by 1.5, convolved with itself.
  const float b0 = 0.25f / 1.5f, b1 = 1.0f / 1.5f;
  EXPECT_NEAR(k.weights[0], b0 * b0, 1e-6f);
  EXPECT_NEAR(k.weights[1], 2 * b0 * b1, 1e-6f);
  EXPECT_NEAR(k.weights[2], 2 * b0 * b0 + b1 * b1, 1e-6f);
  EXPECT_NEAR(std::accumulate(k.weights.begin(), k.weights.end(), 0.0f), 1.0f, 1e-6f);
}

TEST(Blur, EqualsTheTentConvolution) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const float size : {1.5f, 2.0f, 5.0f, 7.3f, 40.0f}) {
    Map map{std::vector<float>(23 * 17), 23, 17};
    for (float &v : map.values)
      v = unit(rng) < 0.3f ? unit(rng) : 0.0f;
    const Map expected = convolve(map, blur_kernel(size));
    effects::blur(map, size);
    for (std::size_t i = 0; i < map.values.size(); ++i)
      ASSERT_NEAR(map.values[i], expected.values[i], 1e-5f) << size << " at " << i;
  }
}

TEST(Blur, SinglePixelSpreadsOverNineByNineAndKeepsItsMass) {
  Map map = dot(21, 21, 10, 10);
  effects::blur(map, 5.0f);
  float total = 0;
  for (std::uint64_t y = 0; y < 21; ++y)
    for (std::uint64_t x = 0; x < 21; ++x) {
      const float v = map.values[y * 21 + x];
      total += v;
      const bool within = std::abs(int(x) - 10) <= 4 && std::abs(int(y) - 10) <= 4;
      EXPECT_EQ(v > 1e-9f, within) << x << "," << y; // running sums leave tiny residues
    }
  EXPECT_NEAR(total, 1.0f, 1e-5f);

  Map corner = dot(21, 21, 0, 0);
  effects::blur(corner, 5.0f);
  EXPECT_LT(std::accumulate(corner.values.begin(), corner.values.end(), 0.0f), 0.5f);
}

TEST(Blur, ThinMapsAndLargeMapsOnWorkers) {
  Map row = dot(30, 1, 15, 0);
  effects::blur(row, 3.0f);
  // Only the centre weight of the vertical pass stays inside a one-row map.
  const BlurKernel k = blur_kernel(3.0f);
  EXPECT_NEAR(std::accumulate(row.values.begin(), row.values.end(), 0.0f), k.weights[k.radius],
              1e-5f);
  EXPECT_GT(row.values[13], 0.0f);
  Map column = dot(1, 30, 0, 15);
  effects::blur(column, 3.0f);
  EXPECT_GT(column.values[14], 0.0f);

  Map large = dot(400, 300, 200, 150);
  Map small = dot(41, 41, 20, 20);
  effects::blur(large, 9.0f);
  effects::blur(small, 9.0f);
  for (std::uint64_t y = 0; y < 41; ++y)
    for (std::uint64_t x = 0; x < 41; ++x)
      ASSERT_NEAR(large.values[(y + 130) * 400 + x + 180], small.values[y * 41 + x], 1e-6f);
}

TEST(TransposeValues, SwapsAxesAcrossBlocks) {
  std::vector<float> v(70 * 33);
  std::iota(v.begin(), v.end(), 0.0f);
  const auto t = transpose_values(v, 70, 33);
  EXPECT_EQ(t[5 * 33 + 7], v[7 * 70 + 5]);
  EXPECT_EQ(transpose_values(t, 33, 70), v);
}

TEST(MapShifted, WholeAndFractionalOffsets) {
  Map map{std::vector<float>(6 * 5), 6, 5};
  std::iota(map.values.begin(), map.values.end(), 1.0f);
  const Map moved = map.shifted(3, -2, 1.0f);
  for (std::uint64_t y = 0; y < 5; ++y)
    for (std::uint64_t x = 0; x < 6; ++x) {
      const float v = moved.values[y * 6 + x];
      if (x < 3 || y >= 3)
        EXPECT_EQ(v, 1.0f) << x << "," << y;
      else
        EXPECT_EQ(v, map.values[(y + 2) * 6 + x - 3]);
    }
  const Map half = dot(4, 1, 1, 0).shifted(0.5f, 0, 0);
  EXPECT_FLOAT_EQ(half.values[1], 0.5f);
  EXPECT_FLOAT_EQ(half.values[2], 0.5f);
  EXPECT_EQ(dot(4, 1, 1, 0).shifted(NAN, INFINITY, 0).values, dot(4, 1, 1, 0).values);
  EXPECT_EQ(dot(4, 1, 1, 0).shifted(3e30f, 0, 0.25f).values, std::vector<float>(4, 0.25f));
}

TEST(Dilate, GrowsByTheRadius) {
  const Map map = dot(9, 9, 4, 4);
  EXPECT_EQ(effects::dilate(map, 0.0f), map);
  EXPECT_EQ(effects::dilate(map, NAN), map);
  const Map grown = effects::dilate(map, 2.0f);
  const auto d = outer_distance_field(map, true);
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d[i] == 1.5f) {
      EXPECT_EQ(grown.values[i], 1.0f);
    }
    if (d[i] == 2.0f) {
      EXPECT_GE(grown.values[i], 0.5f);
    }
  }
  EXPECT_EQ(grown.values[4 * 9 + 6], 1.0f); // two columns right: d = 1.5
  EXPECT_EQ(grown.values[0], 0.0f);
}

TEST(Noise, AnchoredToDocumentPixelsAndNeverCreatesCoverage) {
  Map map{std::vector<float>(16 * 16, 0.5f), 16, 16};
  map.values[0] = 0.0f;
  Map same = map;
  apply_noise(same, 0.0f, 0, 0);
  apply_noise(same, NAN, 0, 0);
  EXPECT_EQ(same, map);

  Map a = map, b = map;
  apply_noise(a, 1.0f, -3, 7);
  apply_noise(b, 1.0f, -3, 7);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.values[0], 0.0f);
  EXPECT_NE(a, map);
  for (float v : a.values)
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
  // The same document pixel gets the same noise in a region starting elsewhere.
  Map shifted{std::vector<float>(16 * 16, 0.5f), 16, 16};
  apply_noise(shifted, 1.0f, -2, 8);
  EXPECT_EQ(shifted.values[0], a.values[1 * 16 + 1]);
}

} // namespace
} // namespace compose
