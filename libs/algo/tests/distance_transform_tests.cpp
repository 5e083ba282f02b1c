// The Euclidean distance transform against a brute-force nearest set pixel.

#include "algo/distance_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

TEST(DistanceTransform, MatchesTheNearestSetPixel) {
  const std::size_t width = 23, height = 17;
  const std::size_t count = width * height;
  // A vector<bool> packs its bits and cannot be viewed as a span of bool, hence the plain array.
  const auto bits = std::make_unique<bool[]>(count);
  // Since 7919 leaves remainder 1 when divided by 37, this sets indices 0, 37, 74 and so on up to
  // 370: 11 of the 391 pixels.
  for (std::size_t i = 0; i < count; ++i)
    bits[i] = (i * 7919) % 37 == 0;
  const std::vector<float> got =
      algo::distance_transform(std::span<const bool>(bits.get(), count), width, height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      double best = std::numeric_limits<double>::infinity();
      // Coordinates become double before the subtraction, because unsigned differences would wrap.
      for (std::size_t i = 0; i < count; ++i)
        if (bits[i])
          best = std::min(best,
                          std::hypot(double(i % width) - double(x), double(i / width) - double(y)));
      ASSERT_NEAR(got[y * width + x], best, 1e-4) << x << "," << y;
    }
}

TEST(DistanceTransform, NothingSetIsInfinitelyFar) {
  const bool none[6] = {};
  for (const float d : algo::distance_transform(none, 3, 2))
    EXPECT_TRUE(std::isinf(d));
}

} // namespace
