// links: compose raster
// A drop shadow, an outside stroke and a smooth inner bevel on a 4000 x 3000 layer: building the
// effect maps, painting them over a backdrop, and both, in megapixels of the layer per second.
// Then the same style on a raster layer of a 1024 x 768 document: a hit of the process-wide
// effects cache from a new rendering, and whole renderings with the cache warm and cold.
#include "compose/effects_cache.hpp"
#include "compose/fx_maps.hpp"
#include "compose/render_effects.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;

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
  std::vector<compose::Pixel> px(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double dx = (x + 0.5 - kW / 2.0) / (kW / 2.0 - 40),
                   dy = (y + 0.5 - kH / 2.0) / (kH / 2.0 - 40);
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * (kH / 2.0 - 40);
      const float a = static_cast<float>(std::clamp(edge + 0.5, 0.0, 1.0));
      px[static_cast<std::size_t>(y) * kW + x] = {0.2f, 0.5f, 0.8f, a};
    }
  return px;
}

struct Scene {
  doc::Layer layer = styled_layer();
  std::vector<compose::Pixel> pixels = layer_pixels();
  geom::IntRect rect{0, 0, kW, kH};
  compose::RenderContext context{nullptr, compose::kPreviewTileBudget, color::ColorMode::Rgb};

  compose::FxMaps build() {
    std::vector<float> coverage(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      coverage[i] = pixels[i][3];
    const compose::FxEnv env{nullptr, rect, {0, 0}};
    return compose::effects::build_maps(layer, std::move(coverage), rect, 120, 30, env, context);
  }
};

void megapixels(benchmark::State &state) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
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

constexpr int kDw = 1024, kDh = 768;

// The styled layer as the raster layer of a document, its ellipse drawn into the surface.
doc::Document styled_document() {
  doc::Document d =
      doc::new_document("fx", kDw, kDh, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  std::vector<float> values(static_cast<std::size_t>(kDw) * kDh * 4);
  for (int y = 0; y < kDh; ++y)
    for (int x = 0; x < kDw; ++x) {
      const double dx = (x + 0.5 - kDw / 2.0) / (kDw / 2.0 - 40),
                   dy = (y + 0.5 - kDh / 2.0) / (kDh / 2.0 - 40);
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * (kDh / 2.0 - 40);
      float *p = &values[(static_cast<std::size_t>(y) * kDw + x) * 4];
      p[0] = 0.2f, p[1] = 0.5f, p[2] = 0.8f;
      p[3] = static_cast<float>(std::clamp(edge + 0.5, 0.0, 1.0));
    }
  raster::write_rect_f32(surface, {0, 0, kDw, kDh}, values);
  doc::Layer layer = styled_layer();
  layer.content = doc::RasterContent{std::move(surface)};
  d.layers.push_back(std::move(layer));
  return d;
}

void document_megapixels(benchmark::State &state) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kDw * kDh / 1e6, benchmark::Counter::kIsRate);
}

// What every rendering pays for a layer whose effects are cached: a new context, the layer's
// fingerprint, the key and the lookups.
void BM_effects_cache_hit(benchmark::State &state) {
  const doc::Document d = styled_document();
  (void)compose::purge_effects_cache();
  (void)compose::cached_layer_effects(d.layers[0], {0, 0, 256, 256},
                                      *compose::new_render_context(d));
  for (auto _ : state) {
    const auto context = compose::new_render_context(d);
    benchmark::DoNotOptimize(
        compose::cached_layer_effects(d.layers[0], {0, 0, 256, 256}, *context));
  }
}
BENCHMARK(BM_effects_cache_hit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_render_effects_document(benchmark::State &state) {
  const bool warm = state.range(0) != 0;
  const doc::Document d = styled_document();
  (void)compose::purge_effects_cache();
  (void)compose::render_document_full(d);
  for (auto _ : state) {
    if (!warm)
      (void)compose::purge_effects_cache();
    benchmark::DoNotOptimize(compose::render_document_full(d));
  }
  document_megapixels(state);
}
BENCHMARK(BM_render_effects_document)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
