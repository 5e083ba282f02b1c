// links: compose
// Adjustments on a 4000 x 3000 composited run (display RGBA floats), in megapixels per second:
// a table kind (Curves), a per-pixel HSL kind (Hue/Saturation with ranges), a linear-light kind
// (Vibrance) and one through the document's Lab values (Levels in the Lab space).
#include "compose/adjust.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::size_t kW = 4000, kH = 3000;

std::vector<float> make_run() {
  std::vector<float> px(kW * kH * 4);
  for (std::size_t i = 0; i < kW * kH; ++i) {
    px[4 * i] = static_cast<float>(i % kW) / kW;
    px[4 * i + 1] = static_cast<float>(i / kW) / kH;
    px[4 * i + 2] = static_cast<float>((i * 7) % 255) / 255;
    px[4 * i + 3] = 1;
  }
  return px;
}

void run_adjustment(benchmark::State &state, const doc::Adjustment &adjustment) {
  const std::vector<float> source = make_run();
  std::vector<float> px = source;
  for (auto _ : state) {
    state.PauseTiming();
    px = source;
    state.ResumeTiming();
    compose::apply_adjustment_to_pixels(
        adjustment,
        compose::PixelRun{px, {0, 0, static_cast<std::int32_t>(kW), static_cast<std::int32_t>(kH)}},
        {false, 1, compose::kSampleU8}, 3);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kW * kH) *
                                                   static_cast<double>(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}

void BM_Curves(benchmark::State &state) {
  doc::Curves curves;
  curves.master = {{0, 0}, {0.3f, 0.2f}, {0.7f, 0.85f}, {1, 1}};
  curves.per_channel[2] = {{0, 0.1f}, {1, 0.9f}};
  run_adjustment(state, curves);
}

void BM_HueSaturation(benchmark::State &state) {
  doc::HueSaturation hs;
  hs.hue = 25;
  hs.saturation = 20;
  hs.ranges[0].hue = -15;
  hs.ranges[3].lightness = 30;
  run_adjustment(state, hs);
}

void BM_Vibrance(benchmark::State &state) { run_adjustment(state, doc::Vibrance{40, 10}); }

void BM_LevelsLab(benchmark::State &state) {
  doc::Levels levels;
  levels.space = doc::AdjustmentSpace::Lab;
  levels.per_channel[0].gamma = 1.3f;
  run_adjustment(state, levels);
}

BENCHMARK(BM_Curves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vibrance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelsLab)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
