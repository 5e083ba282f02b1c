#pragma once
// Small images for the blur tests: seeded noise and a single bright pixel.

#include "algo/float_image.hpp"

#include <cstdint>

namespace algo_test {

inline algo::FloatImage noise_image(geom::IntRect rect, std::size_t channels, std::uint64_t seed) {
  algo::FloatImage img{{}, rect, channels};
  img.data.resize(img.width() * img.height() * channels);
  std::uint64_t s = seed;
  for (float &v : img.data) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<float>(s >> 40) / static_cast<float>(1 << 24);
  }
  return img;
}

inline algo::FloatImage impulse_image(geom::IntRect rect, std::int32_t x, std::int32_t y) {
  algo::FloatImage img{{}, rect, 1};
  img.data.assign(img.width() * img.height(), 0.0f);
  img.data[img.index(x, y)] = 1.0f;
  return img;
}

} // namespace algo_test
