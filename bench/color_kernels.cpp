// links: color
// The compositor's in-place RGBA float kernels over a 2000 x 2000 buffer, and the per-channel
// blend of one mode over a million colour pairs, in pixels per second.
#include "color/blend.hpp"
#include "color/levels.hpp"
#include "color/levels_contrast.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::size_t kPixels = 2000 * 2000;

std::vector<float> rgba_buffer() {
  std::vector<float> px(kPixels * 4);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<float>(i % 251) / 250.0f;
  return px;
}

void set_pixels(benchmark::State &state, std::size_t n) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_levels_master_and_channels(benchmark::State &state) {
  std::vector<float> px = rgba_buffer();
  color::LevelsParams p;
  p.master = {0.05f, 0.95f, 1.2f, 0, 1};
  p.master_identity = false;
  p.channels[0] = {0, 0.9f, 0.8f, 0.1f, 1};
  p.channel_identity = {false, true, true};
  for (auto _ : state) {
    color::apply_levels_rgba(px, p);
    benchmark::ClobberMemory();
  }
  set_pixels(state, kPixels);
}
BENCHMARK(BM_levels_master_and_channels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_contrast_pivot(benchmark::State &state) {
  std::vector<float> px = rgba_buffer();
  for (auto _ : state) {
    color::contrast_pivot_rgba(px, 0.01f, 0.5f, 1.01f, -0.005f);
    benchmark::ClobberMemory();
  }
  set_pixels(state, kPixels);
}
BENCHMARK(BM_contrast_pivot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_blend_channel(benchmark::State &state) {
  const auto mode = static_cast<color::BlendMode>(state.range(0));
  const std::vector<float> px = rgba_buffer();
  const std::size_t n = 1 << 20;
  float sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i)
      sum += color::blend_channel(mode, px[i], px[i + 7], 1);
    benchmark::DoNotOptimize(sum);
  }
  set_pixels(state, n);
}
BENCHMARK(BM_blend_channel)
    ->Arg(int(color::BlendMode::Multiply))
    ->Arg(int(color::BlendMode::SoftLight))
    ->Arg(int(color::BlendMode::HardMix));

void BM_blend_nonseparable_color(benchmark::State &state) {
  const std::vector<float> px = rgba_buffer();
  const std::size_t n = 1 << 18;
  float sum = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      const color::RgbF b{px[4 * i], px[4 * i + 1], px[4 * i + 2]};
      const color::RgbF s{px[4 * i + 5], px[4 * i + 6], px[4 * i + 4]};
      sum += color::blend_nonseparable(color::BlendMode::Color, b, s, 1)[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  set_pixels(state, n);
}
BENCHMARK(BM_blend_nonseparable_color);

} // namespace
