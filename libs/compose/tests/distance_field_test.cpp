#include "compose/distance_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace compose {
namespace {

// Brute-force Euclidean distance from every pixel to the nearest feature pixel.
std::vector<float> brute_distance(const std::vector<std::uint8_t> &mask, int w, int h) {
  std::vector<float> out(mask.size(), kFar);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int fy = 0; fy < h; ++fy)
        for (int fx = 0; fx < w; ++fx)
          if (mask[fy * w + fx]) {
            const float d = std::hypot(float(x - fx), float(y - fy));
            out[y * w + x] = std::min(out[y * w + x], d);
          }
  return out;
}

Map single_pixel(float coverage, std::uint64_t size = 9) {
  Map map{std::vector<float>(size * size, 0.0f), size, size};
  map.values[(size / 2) * size + size / 2] = coverage;
  return map;
}

TEST(ExactDistanceMap, MatchesBruteForceOnRandomMasks) {
  std::mt19937 rng(7);
  for (const auto &[w, h] : {std::pair{1, 1}, {1, 9}, {13, 1}, {17, 11}, {32, 29}}) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
    for (auto &m : mask)
      m = rng() % 11 == 0;
    mask[static_cast<std::size_t>(w * h / 2)] = 1;
    const DistanceMap exact = exact_distance_map(mask, w, h);
    const auto brute = brute_distance(mask, w, h);
    for (std::size_t i = 0; i < mask.size(); ++i) {
      ASSERT_NEAR(exact.distances[i], brute[i], 1e-4f) << w << "x" << h << " pixel " << i;
      const int nx = int(exact.nearest[i]) % w, ny = int(exact.nearest[i]) / w;
      ASSERT_TRUE(mask[exact.nearest[i]]);
      ASSERT_NEAR(std::hypot(float(int(i) % w - nx), float(int(i) / w - ny)), brute[i], 1e-4f);
    }
  }
}

TEST(ExactDistanceMap, LargeMapOnWorkersMatchesBruteForceOnASample) {
  const int w = 300, h = 260; // above the parallel threshold
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
  mask[5 * w + 7] = mask[200 * w + 250] = mask[130 * w + 20] = 1;
  const DistanceMap exact = exact_distance_map(mask, w, h);
  for (int i = 0; i < w * h; i += 97) {
    const int x = i % w, y = i / w;
    float best = kFar;
    for (const auto &[fx, fy] : {std::pair{7, 5}, {250, 200}, {20, 130}})
      best = std::min(best, std::hypot(float(x - fx), float(y - fy)));
    ASSERT_NEAR(exact.distances[static_cast<std::size_t>(i)], best, 1e-2f);
  }
}

TEST(ExactDistanceMap, FallbacksForNoFeatureAndBadSizes) {
  const std::vector<std::uint8_t> none(12, 0);
  const DistanceMap empty = exact_distance_map(none, 4, 3);
  for (float d : empty.distances)
    EXPECT_NEAR(d, 1e10f, 1e6f);
  const DistanceMap wrong = exact_distance_map(none, 5, 3);
  ASSERT_EQ(wrong.distances.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(wrong.distances[i], kFar);
    EXPECT_EQ(wrong.nearest[i], 0u);
  }
  const DistanceMap huge = exact_distance_map(none, std::uint64_t{1} << 40, std::uint64_t{1} << 40);
  EXPECT_EQ(huge.distances.size(), 12u);
}

// A covered rectangle one pixel in from every border: the nearest uncovered pixel lies straight
// out along an axis, so every inner value has a closed form.
TEST(InnerDistanceField, WideAndTallRegionsStayExactFarFromTheOrigin) {
  for (const auto &[w, h] : {std::pair{9000, 8}, {8, 9000}}) {
    Map map{std::vector<float>(static_cast<std::size_t>(w * h), 0.0f), std::uint64_t(w),
            std::uint64_t(h)};
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x)
        map.values[static_cast<std::size_t>(y * w + x)] = 1.0f;
    const auto field = inner_distance_field(map, false);
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        const int d = std::min({x, w - 1 - x, y, h - 1 - y});
        ASSERT_EQ(field[static_cast<std::size_t>(y * w + x)], float(d) - 0.5f)
            << w << "x" << h << " at " << x << "," << y;
      }
  }
}

TEST(ExactDistanceMap, WideMapMatchesBruteForceAtBothEnds) {
  const int w = 9000, h = 6;
  std::mt19937 rng(5);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w * h));
  std::vector<std::pair<int, int>> features;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rng() % 150 == 0) {
        mask[static_cast<std::size_t>(y * w + x)] = 1;
        features.emplace_back(x, y);
      }
  const DistanceMap exact = exact_distance_map(mask, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float best = kFar;
      for (const auto &[fx, fy] : features)
        if (std::abs(fx - x) < 400)
          best = std::min(best, std::hypot(float(x - fx), float(y - fy)));
      const auto i = static_cast<std::size_t>(y * w + x);
      ASSERT_NEAR(exact.distances[i], best, 1e-4f) << "at " << x << "," << y;
      const int nx = int(exact.nearest[i]) % w, ny = int(exact.nearest[i]) / w;
      ASSERT_TRUE(mask[exact.nearest[i]]);
      ASSERT_NEAR(std::hypot(float(x - nx), float(y - ny)), best, 1e-4f);
    }
}

TEST(DistanceTransform1d, HalfwayGoesToTheLowerIndex) {
  const std::vector<float> f = {0, kFar, kFar, kFar, 0};
  std::vector<float> d(5);
  std::vector<double> z(6);
  std::vector<std::uint32_t> nearest(5);
  std::vector<std::int64_t> v(5);
  distance_transform_1d(f, d, nearest, v, z);
  EXPECT_EQ(nearest[2], 0u);
  EXPECT_EQ(d[2], 4.0f);
  EXPECT_EQ(nearest[3], 4u);
}

TEST(OuterDistanceField, SinglePixelNeighbours) {
  const std::uint64_t s = 9, c = 4;
  for (bool chamfer : {false, true}) {
    const auto full = outer_distance_field(single_pixel(1.0f), chamfer);
    EXPECT_EQ(full[c * s + c], -0.5f);
    EXPECT_FLOAT_EQ(full[c * s + c + 1], 0.5f);
    EXPECT_FLOAT_EQ(full[(c - 1) * s + c], 0.5f);
    EXPECT_FLOAT_EQ(full[(c + 1) * s + c + 1], 0.9142135f);
    const auto half = outer_distance_field(single_pixel(0.5f), chamfer);
    EXPECT_FLOAT_EQ(half[c * s + c - 1], 1.0f);
  }
  EXPECT_FLOAT_EQ(outer_distance_field(single_pixel(1.0f), false)[(c + 1) * s + c + 3], 2.6622777f);
  EXPECT_FLOAT_EQ(outer_distance_field(single_pixel(1.0f), true)[(c + 1) * s + c + 3], 2.736068f);
}

TEST(InnerDistanceField, FullyCoveredMaps) {
  const Map full{std::vector<float>(12, 1.0f), 4, 3};
  for (float d : inner_distance_field(full, false))
    EXPECT_NEAR(d, 1e10f, 1e6f);
  for (float d : inner_distance_field(full, true))
    EXPECT_EQ(d, kFar);
}

TEST(InnerDistanceField, ChamferRimTakesNormalisedCoverage) {
  // A column of 0.5 between empty and full: the rim normalises to 0.5 and holds 0.
  Map map{std::vector<float>(5 * 5), 5, 5};
  for (std::uint64_t y = 0; y < 5; ++y) {
    map.values[y * 5 + 1] = 0.5f;
    for (std::uint64_t x = 2; x < 5; ++x)
      map.values[y * 5 + x] = 1.0f;
  }
  const auto chamfer = inner_distance_field(map, true);
  EXPECT_EQ(chamfer[2 * 5 + 0], -0.5f);
  EXPECT_FLOAT_EQ(chamfer[2 * 5 + 1], 0.0f);
  EXPECT_FLOAT_EQ(chamfer[2 * 5 + 2], 1.0f);
  const auto exact = inner_distance_field(map, false);
  EXPECT_FLOAT_EQ(exact[2 * 5 + 1], 0.5f);
  EXPECT_FLOAT_EQ(exact[2 * 5 + 4], 3.5f);
}

TEST(NormalizeCoverage, ScaledShapeNormalisesToTheOpaqueShape) {
  Map opaque{std::vector<float>(6 * 6, 0.0f), 6, 6};
  for (std::uint64_t y = 1; y < 5; ++y)
    for (std::uint64_t x = 1; x < 5; ++x)
      opaque.values[y * 6 + x] = x == 1 ? 0.4f : 1.0f;
  Map faint = opaque;
  for (float &v : faint.values)
    v *= 0.3f;
  const Map a = normalize_coverage(opaque), b = normalize_coverage(faint);
  for (std::size_t i = 0; i < a.values.size(); ++i)
    EXPECT_NEAR(a.values[i], b.values[i], 1e-6f);
  EXPECT_EQ(normalize_coverage(Map{{}, 0, 3}).values.size(), 0u);
}

// The chamfer passes written plainly, every neighbour bounds-checked.
void reference_chamfer(std::vector<float> &d, int w, int h) {
  struct Step {
    int dx, dy;
    float weight;
  };
  const Step steps[] = {{-1, 0, 1.0f},       {-1, -1, 1.4142135f}, {0, -1, 1.0f},
                        {1, -1, 1.4142135f}, {-1, -2, 2.236068f},  {1, -2, 2.236068f},
                        {-2, -1, 2.236068f}, {2, -1, 2.236068f}};
  const auto relax = [&](int x, int y, int sign) {
    for (const Step &s : steps) {
      const int nx = x + sign * s.dx, ny = y + sign * s.dy;
      if (nx >= 0 && ny >= 0 && nx < w && ny < h)
        d[y * w + x] = std::min(d[y * w + x], s.weight + d[ny * w + nx]);
    }
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      relax(x, y, 1);
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x)
      relax(x, y, -1);
}

TEST(ChamferDistanceMap, MatchesThePlainPassesOnEveryShape) {
  std::mt19937 rng(11);
  for (const auto &[w, h] : {std::pair{1, 1}, {1, 7}, {5, 1}, {4, 4}, {5, 5}, {9, 3}, {37, 23}}) {
    std::vector<float> seeds(static_cast<std::size_t>(w * h));
    for (float &s : seeds)
      s = rng() % 9 == 0 ? float(rng() % 100) / 100.0f : kFar;
    std::vector<float> expected = seeds;
    reference_chamfer(expected, w, h);
    chamfer_distance_map(seeds, w, h);
    EXPECT_EQ(seeds, expected) << w << "x" << h;
  }
}

TEST(ChamferDistanceMap, OneByOneKeepsItsSeed) {
  std::vector<float> seed = {3.0f};
  chamfer_distance_map(seed, 1, 1);
  EXPECT_EQ(seed[0], 3.0f);
}

TEST(EffectsCacheSwitch, IsStableWithinTheProcess) {
  EXPECT_EQ(fx_nocache_flag(), fx_nocache_flag());
}

} // namespace
} // namespace compose
