// links: compose
// A drop shadow, an outside stroke and a smooth inner bevel on a 4000 x 3000 layer: building the
// effect maps, painting them over a backdrop, and both, in megapixels of the layer per second.
#include "compose/fx_maps.hpp"
#include "compose/render_effects.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int W = 4000, H = 3000;

doc::Layer styled_layer() {
  doc::Layer layer;
  layer.content = doc::RasterContent{};
  doc::Shadow shadow;
  shadow.common = {true, color::BlendMode::Multiply, 0.75f};
  shadow.angle = 120;
  shadow.distance = 5;
  shadow.size = 5;
  shadow.knocks_out = true;
  doc::StrokeFx stroke{{true, color::BlendMode::Normal, 1},
                       3,
                       doc::StrokePosition::Outside,
                       color::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1}};
  doc::Bevel bevel;
  bevel.size = 5;
  bevel.angle = 120;
  bevel.altitude = 30;
  bevel.highlight = {true, color::BlendMode::Screen, 0.75f};
  bevel.highlight_color = {color::ColorMode::Rgb, {1, 1, 1, 0}, 1};
  bevel.shadow = {true, color::BlendMode::Multiply, 0.75f};
  layer.effects.items = {doc::DropShadow{shadow}, doc::Stroke{stroke}, doc::BevelEmboss{bevel}};
  return layer;
}

// An ellipse filling most of the layer, with an anti-aliased rim.
std::vector<compose::Pixel> layer_pixels() {
  std::vector<compose::Pixel> px(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double dx = (x + 0.5 - W / 2.0) / (W / 2.0 - 40),
                   dy = (y + 0.5 - H / 2.0) / (H / 2.0 - 40);
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * (H / 2.0 - 40);
      const float a = static_cast<float>(std::clamp(edge + 0.5, 0.0, 1.0));
      px[static_cast<std::size_t>(y) * W + x] = {0.2f, 0.5f, 0.8f, a};
    }
  return px;
}

struct Scene {
  doc::Layer layer = styled_layer();
  std::vector<compose::Pixel> pixels = layer_pixels();
  geom::IntRect rect{0, 0, W, H};
  compose::RenderContext context{nullptr, compose::PREVIEW_TILE_BUDGET, color::ColorMode::Rgb};

  compose::FxMaps build() {
    std::vector<float> coverage(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      coverage[i] = pixels[i][3];
    const compose::FxEnv env{nullptr, rect, {0, 0}};
    return compose::effects::build_maps(layer, std::move(coverage), rect, 120, 30, env, context);
  }
};

void megapixels(benchmark::State &state) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * W * H / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_build_maps(benchmark::State &state) {
  Scene scene;
  for (auto _ : state)
    benchmark::DoNotOptimize(scene.build());
  megapixels(state);
}
BENCHMARK(BM_build_maps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_render_effects(benchmark::State &state) {
  Scene scene;
  const compose::FxMaps maps = scene.build();
  std::vector<compose::Pixel> backdrop(scene.pixels.size(), compose::Pixel{1, 1, 1, 1});
  for (auto _ : state) {
    compose::render_effects(scene.layer, {scene.pixels, scene.rect}, {backdrop, scene.rect}, maps,
                            scene.rect, scene.context, std::nullopt);
    benchmark::ClobberMemory();
  }
  megapixels(state);
}
BENCHMARK(BM_render_effects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_build_and_render(benchmark::State &state) {
  Scene scene;
  std::vector<compose::Pixel> backdrop(scene.pixels.size(), compose::Pixel{1, 1, 1, 1});
  for (auto _ : state) {
    const compose::FxMaps maps = scene.build();
    compose::render_effects(scene.layer, {scene.pixels, scene.rect}, {backdrop, scene.rect}, maps,
                            scene.rect, scene.context, std::nullopt);
    benchmark::ClobberMemory();
  }
  megapixels(state);
}
BENCHMARK(BM_build_and_render)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
