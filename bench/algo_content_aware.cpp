// links: algo
// Content-Aware Fill on a 2000 x 1500 RGBA image of a periodic texture with noise: a 160 x 120
// hole in the middle filled from the rest of the image, with plain patch comparison and with
// colour adaptation (gain and bias fitted per patch), and a 40 x 300 band along the left edge.

#include "algo/content_aware_fill.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kWidth = 2000, kHeight = 1500, kChannels = 4;

std::vector<float> textured_image() {
  std::vector<float> image(kWidth * kHeight * kChannels);
  std::uint64_t state = 12345;
  for (std::uint64_t y = 0; y < kHeight; ++y)
    for (std::uint64_t x = 0; x < kWidth; ++x) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const float noise = static_cast<float>(state >> 40) / 16777216.0f * 0.05f;
      float *p = image.data() + (y * kWidth + x) * kChannels;
      p[0] = 0.5f + 0.4f * std::sin(static_cast<float>(x) * 0.39f) + noise;
      p[1] = 0.5f + 0.4f * std::cos(static_cast<float>(y) * 0.27f) + noise;
      p[2] = (x / 9 + y / 7) % 2 ? 0.8f : 0.2f;
      p[3] = 1;
    }
  return image;
}

std::vector<std::uint8_t> hole_mask(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1,
                                    std::uint64_t y1) {
  std::vector<std::uint8_t> mask(kWidth * kHeight, 0);
  for (std::uint64_t y = y0; y < y1; ++y)
    for (std::uint64_t x = x0; x < x1; ++x)
      mask[y * kWidth + x] = 1;
  return mask;
}

void run_fill(benchmark::State &state, std::vector<std::uint8_t> fill, bool adapt) {
  const std::vector<float> image = textured_image();
  std::vector<std::uint8_t> sampling(fill.size());
  for (std::size_t i = 0; i < fill.size(); ++i)
    sampling[i] = fill[i] ? 0 : 1;
  algo::ContentAwareFillOptions options;
  if (adapt)
    options.colour = {0.9f, 1.1f, 0.04f};
  for (auto _ : state) {
    auto out =
        algo::content_aware_fill_plain(kWidth, kHeight, kChannels, image, fill, sampling, options);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ContentAwareCentrePlain(benchmark::State &state) {
  run_fill(state, hole_mask(920, 690, 1080, 810), false);
}
BENCHMARK(BM_ContentAwareCentrePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentAwareCentreAdapted(benchmark::State &state) {
  run_fill(state, hole_mask(920, 690, 1080, 810), true);
}
BENCHMARK(BM_ContentAwareCentreAdapted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentAwareEdgeBand(benchmark::State &state) {
  run_fill(state, hole_mask(0, 600, 40, 900), true);
}
BENCHMARK(BM_ContentAwareEdgeBand)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
