// links: compose
// Gradient and pattern fills over a 4000 x 3000 rectangle, in megapixels per second: a dithered
// linear gradient with a midpoint and opacity stops, a radial gradient, and a rotated pattern.
#include "compose/gradient_render.hpp"
#include "compose/pattern_fill.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr geom::IntRect kRect{0, 0, 4000, 3000};

doc::Color rgb(float r, float g, float b) {
  return doc::Color{color::ColorMode::Rgb, {r, g, b, 0}, 1};
}

void report(benchmark::State &state) {
  state.counters["Mpx/s"] = benchmark::Counter(
      4000.0 * 3000.0 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void run_gradient(benchmark::State &state, doc::GradientStyle style) {
  doc::GradientFill g;
  g.stops = {{0, rgb(0.1f, 0.2f, 0.9f)}, {0.4f, rgb(0.9f, 0.8f, 0.1f)}, {1, rgb(0.2f, 0.9f, 0.3f)}};
  g.opacity_stops = {{0, 1}, {1, 0.3f}};
  g.midpoints = {0.3f, 0.6f};
  g.angle = 30;
  g.dither = true;
  g.style = style;
  for (auto _ : state) {
    auto px = compose::render_gradient_rgba(doc::Fill{g}, kRect, kRect, {true, 255});
    benchmark::DoNotOptimize(px.data());
  }
  report(state);
}

void BM_LinearGradient(benchmark::State &state) { run_gradient(state, doc::GradientStyle::Linear); }
void BM_RadialGradient(benchmark::State &state) { run_gradient(state, doc::GradientStyle::Radial); }

void BM_PatternFill(benchmark::State &state) {
  compose::Tile tile;
  tile.width = 64;
  tile.height = 48;
  for (std::uint32_t i = 0; i < tile.width * tile.height; ++i)
    tile.pixels.push_back({0.5f, static_cast<float>(i % 7) / 7, 0.25f, 1});
  const auto placement = compose::pattern_transform(kRect, false, {3, 5}, 1.5f, 20);
  for (auto _ : state) {
    auto px = compose::pattern_fill(tile, placement, kRect);
    benchmark::DoNotOptimize(px.data());
  }
  report(state);
}

BENCHMARK(BM_LinearGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatternFill)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
