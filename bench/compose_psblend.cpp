// links: compose
// Straight-alpha pixel composites over a million pixel pairs, in pixels per second: one pixel at
// a time, and whole buffers through the compositor's buffer blend.
#include "compose/layer_stack.hpp"
#include "compose/psblend.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using compose::psblend::Pixel;

constexpr std::size_t kPixels = 1 << 20;

std::vector<Pixel> pixels(unsigned seed) {
  std::vector<Pixel> px(kPixels);
  for (std::size_t i = 0; i < kPixels; ++i) {
    const auto f = [&](unsigned k) { return static_cast<float>((i * k + seed) % 256) / 255.0f; };
    px[i] = {f(3), f(5), f(7), f(11)};
  }
  return px;
}

void BM_composite(benchmark::State &state) {
  const auto mode = static_cast<color::BlendMode>(state.range(0));
  std::vector<Pixel> backdrop = pixels(1);
  const std::vector<Pixel> source = pixels(2);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPixels; ++i)
      backdrop[i] = compose::psblend::composite(mode, backdrop[i], source[i], 0.8f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_composite)
    ->Arg(int(color::BlendMode::Normal))
    ->Arg(int(color::BlendMode::Multiply))
    ->Arg(int(color::BlendMode::Luminosity))
    ->Unit(benchmark::kMillisecond);

void BM_blend_into(benchmark::State &state) {
  const auto mode = static_cast<color::BlendMode>(state.range(0));
  compose::RgbaImage tile{pixels(1), {0, 0, 1024, 1024}};
  const std::vector<Pixel> source = pixels(2);
  for (auto _ : state) {
    compose::blend_into(tile, source, mode, 0.8f, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_blend_into)
    ->Arg(int(color::BlendMode::Normal))
    ->Arg(int(color::BlendMode::Multiply))
    ->Arg(int(color::BlendMode::Luminosity))
    ->Unit(benchmark::kMillisecond);

void BM_composite_gamma(benchmark::State &state) {
  std::vector<Pixel> backdrop = pixels(1);
  const std::vector<Pixel> source = pixels(2);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPixels; ++i)
      backdrop[i] = compose::psblend::composite_gamma(color::BlendMode::Normal, backdrop[i],
                                                      source[i], 0.8f, 1.45f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixels));
}
BENCHMARK(BM_composite_gamma)->Unit(benchmark::kMillisecond);

} // namespace
