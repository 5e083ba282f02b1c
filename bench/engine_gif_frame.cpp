// links: engine
// Building one animated-GIF frame from display RGBA floats: the 8-bit conversion with the
// transparency rule, then an exact palette (few colours) or the median cut (a gradient).

#include "engine/gif_frame.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<float> gif_bench_pixels(std::uint32_t side, bool gradient) {
  std::vector<float> rgba;
  rgba.reserve(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const float u = float(x) / float(side), v = float(y) / float(side);
      if (gradient)
        rgba.insert(rgba.end(), {u, v, 1 - u, x % 7 == 0 ? 0.2f : 1.0f});
      else
        rgba.insert(rgba.end(), {u < 0.5f ? 1.0f : 0.0f, 0, v < 0.5f ? 1.0f : 0.0f, 1});
    }
  return rgba;
}

void BM_GifFrameFromRgba(benchmark::State &state) {
  const auto side = static_cast<std::uint32_t>(state.range(0));
  const std::vector<float> rgba = gif_bench_pixels(side, state.range(1) != 0);
  for (auto _ : state) {
    auto frame = engine::gif_frame_from_rgba(rgba, side, 4);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
}

} // namespace

BENCHMARK(BM_GifFrameFromRgba)
    ->ArgsProduct({{512, 1920}, {0, 1}})
    ->ArgNames({"side", "gradient"})
    ->Unit(benchmark::kMillisecond);
