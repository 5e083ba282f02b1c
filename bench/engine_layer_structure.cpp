// links: engine compose
// Flatten Image, Merge Visible and Merge Layers of a 20-layer 6000 x 4000 RGB document run as
// commands, beside the compositor's own render of the same layers; Duplicate Layer of a
// 6000 x 4000 layer, which shares the source's tiles. The layers share one set of tiles (to
// keep memory in bounds) and differ in opacity and blend mode. Each run is undone outside the
// timing.

#include "engine/catalogue.hpp"
#include "engine/commit.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include "undone_command.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace {

using nlohmann::json;

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
constexpr int kLayers = 20;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
constexpr geom::IntRect kCanvas{0, 0, std::int32_t(kWidth), std::int32_t(kHeight)};

raster::Surface ramp_surface() {
  std::vector<float> values(std::size_t(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>((i * 37) % 251) / 250.0f;
  raster::Surface surface = raster::new_surface(kRgba8);
  raster::write_rect_f32_parallel(surface, kCanvas, values);
  return surface;
}

doc::Document layered_document() {
  static const raster::Surface pixels = ramp_surface();
  doc::Document document =
      doc::new_document("Bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  constexpr doc::BlendMode modes[] = {doc::BlendMode::Normal, doc::BlendMode::Multiply,
                                      doc::BlendMode::Screen, doc::BlendMode::Overlay};
  for (int i = 0; i < kLayers; ++i) {
    doc::Layer layer = doc::new_layer("Layer " + std::to_string(i + 1), doc::RasterContent{pixels});
    layer.opacity = 0.5f + 0.02f * static_cast<float>(i);
    layer.blend = modes[i % 4];
    document.layers.push_back(std::move(layer));
  }
  return document;
}

engine::Engine layered_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, layered_document());
  return engine;
}

void run_undone(benchmark::State &state, std::string_view id, const json &params,
                bool select_all = false) {
  engine::Engine engine = layered_engine();
  if (select_all) {
    std::vector<std::uint64_t> ids;
    for (const doc::Layer &layer : engine::active_entry(engine)->state->layers)
      ids.push_back(layer.id);
    engine::set_selected_layers(engine, ids, ids.back());
  }
  bench_support::time_undone_command(state, engine, id, params);
}

void BM_CompositorRender(benchmark::State &state) {
  const doc::Document document = layered_document();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        compose::flatten_to_surface(document, kCanvas, kRgba8, std::array<float, 3>{1, 1, 1}));
}
BENCHMARK(BM_CompositorRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlattenImage(benchmark::State &state) {
  run_undone(state, "layer.flattenImage", json::object());
}
BENCHMARK(BM_FlattenImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeVisible(benchmark::State &state) {
  run_undone(state, "layer.mergeVisible", json::object());
}
BENCHMARK(BM_MergeVisible)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeLayersAll(benchmark::State &state) {
  run_undone(state, "layer.mergeLayers", json::object(), true);
}
BENCHMARK(BM_MergeLayersAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateLayer(benchmark::State &state) {
  run_undone(state, "layer.duplicate", json::object());
}
BENCHMARK(BM_DuplicateLayer)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
