/*
 * Compares the surface blur with a slow reference that visits the whole square window around each
 * pixel. The table of cases varies radius, sample values and alpha so that one expected mean holds
 * whichever way the blur computes it. Further tests cover flat images, an isolated pixel, tiny
 * radii, low thresholds and NaN input.
 */
#include "algo/surface_blur.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tent-weighted mean in doubles, straight from its definition.
double naive_surface(const algo::FloatImage &src, std::int32_t x, std::int32_t y, std::size_t k,
                     std::int32_t r, double b, bool alpha) {
  const double cx = src.data[src.index(x, y) + k];
  double sum = 0, total = 0;
  for (std::int32_t dy = -r; dy <= r; ++dy)
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      const std::int32_t sx = x + dx, sy = y + dy;
      double v = 0;
      // Without alpha, a position outside the image takes part as the value 0; with alpha, it is
      // left out, as are pixels whose alpha is not above 0.
      if (src.contains(sx, sy)) {
        const float *p = src.data.data() + src.index(sx, sy);
        if (alpha && !(p[src.channels - 1] > 0))
          continue;
        v = p[k];
      } else if (alpha) {
        continue;
      }
      // The weight falls linearly from 1 at equal values to 0 at a difference of b: with b =
      // 0.196, a difference of 0.098 weighs 0.5.
      const double w = std::max(0.0, 1.0 - std::fabs(v - cx) / b);
      sum += w * v;
      total += w;
    }
  // With alpha, every pixel in the window may have been skipped; the centre value then stands, and
  // a division by zero is avoided.
  return total > 0 ? sum / total : cx;
}

struct SurfaceCase {
  const char *what;
  float radius;
  bool bytes;
  bool alpha;
};

TEST(SurfaceBlur, EveryStrategyGivesTheTentMean) {
  const SurfaceCase cases[] = {
      {"direct", 3, false, false},        {"direct alpha", 2, true, true},
      {"histogram", 8, true, false},      {"histogram alpha", 10, true, true},
      {"sorted index", 11, false, false}, {"sorted index alpha", 12, false, true},
  };
  const geom::IntRect rect{0, 0, 30, 24};
  const geom::IntRect target{2, 3, 27, 20};
  for (const SurfaceCase &sc : cases) {
    SCOPED_TRACE(sc.what);
    algo::FloatImage src = algo_test::noise_image(rect, 4, 21);
    for (std::size_t i = 0; i < src.data.size(); ++i) {
      float &v = src.data[i];
      v = 0.3f + 0.4f * v; // values close enough for the tent to matter
      if (sc.bytes)
        v = std::round(v * 255.0f) / 255.0f;
      // Both conditions hold when i % 28 == 7, which clears the alpha of pixels 1, 8, 15 and so
      // on.
      if (sc.alpha && i % 4 == 3 && i % 7 == 0)
        v = 0.0f; // a few transparent neighbours
    }
    const float threshold = 20;
    const double b = threshold / 255.0 * 2.5;
    const std::vector<float> got = algo::surface_blur(src, target, sc.alpha, sc.radius, threshold);
    std::size_t i = 0;
    for (std::int32_t y = target.y0; y < target.y1; ++y)
      for (std::int32_t x = target.x0; x < target.x1; ++x)
        for (std::size_t k = 0; k < 4; ++k, ++i) {
          // Alpha must come through unblurred, hence the exact comparison; continue still advances
          // i together with k.
          if (sc.alpha && k == 3) {
            ASSERT_EQ(got[i], src.data[src.index(x, y) + 3]);
            continue;
          }
          ASSERT_NEAR(got[i],
                      naive_surface(src, x, y, k, static_cast<std::int32_t>(sc.radius),
                                    static_cast<float>(b), sc.alpha),
                      2e-5)
              << x << "," << y << "," << k;
        }
  }
}

TEST(SurfaceBlur, FlatAreasIsolatedPixelsAndRadiusZero) {
  const algo::FloatImage flat{std::vector<float>(20 * 20, 0.4f), {0, 0, 20, 20}, 1};
  // Radii 8 and 12 reach outside the image, but the 0 read there differs by 0.4, more than b = 15
  // / 255 * 2.5 (about 0.147), so it has no weight.
  for (const float radius : {2.0f, 8.0f, 12.0f})
    EXPECT_THAT(algo::surface_blur(flat, {5, 5, 15, 15}, false, radius, 15),
                ::testing::Each(::testing::FloatNear(0.4f, 1e-6f)));
  algo::FloatImage dot{std::vector<float>(9 * 9, 0.0f), {0, 0, 9, 9}, 1};
  dot.data[dot.index(4, 4)] = 1.0f;
  EXPECT_EQ(algo::surface_blur(dot, {4, 4, 5, 5}, false, 3, 15)[0], 1.0f);
  const algo::FloatImage noise = algo_test::noise_image({0, 0, 6, 6}, 3, 2);
  EXPECT_EQ(algo::surface_blur(noise, noise.rect, false, 0.3f, 15), noise.data);
  // Threshold below 1 acts as 1; NaN values fall back to the direct sum and stay defined.
  EXPECT_EQ(algo::surface_blur(noise, noise.rect, false, 2, 0.2f),
            algo::surface_blur(noise, noise.rect, false, 2, 1));
  algo::FloatImage nan_one = algo_test::noise_image({0, 0, 30, 30}, 1, 3);
  // Sample 5 is the pixel (5, 0), inside the radius 11 window of targets such as (10, 10); only
  // the output size is checked.
  nan_one.data[5] = std::nanf("");
  EXPECT_EQ(algo::surface_blur(nan_one, {10, 10, 20, 20}, false, 11, 15).size(), 100u);
}

} // namespace
