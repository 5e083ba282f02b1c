// links: engine
// Fill and Stroke on a 4000 x 3000 RGBA8 layer run as commands: an opaque Normal fill (the
// direct store), a Multiply fill at 60 % (every pixel blended in display RGB), a fill from
// history, and a 10-pixel centre stroke along a rectangular selection; and a content-aware fill
// of a selection on a 2000 x 1500 layer. Each run is undone outside the timing.
//
// The opaque fill took 36.6 ms while every covered tile was rewritten; with the wholly covered
// tiles sharing one solid tile and the edge pixels stored as precomputed bytes it takes about
// 3.0 ms (2 worker threads).

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include "undone_command.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;

// A document of the given size whose one layer holds a repeating ramp, with `selected` as the
// selection when it is not empty.
engine::Engine fill_engine(const geom::IntRect &selected, std::uint32_t width = kWidth,
                           std::uint32_t height = kHeight) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("Bench", width, height, color::ColorMode::Rgb, color::SampleFormat::U8);
  std::vector<float> values(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>((i * 37) % 251) / 250.0f;
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  raster::write_rect_f32_parallel(surface, {0, 0, std::int32_t(width), std::int32_t(height)},
                                  values);
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(surface)}));
  if (!selected.empty()) {
    doc::Selection selection{
        raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
    raster::fill_rect(selection.surface, selected, std::vector<float>{1});
    document.selection = std::move(selection);
  }
  engine::add_document(engine, std::move(document));
  return engine;
}

void run_undone(benchmark::State &state, std::string_view id, const json &params,
                bool selected = false) {
  engine::Engine engine =
      fill_engine(selected ? geom::IntRect{500, 400, 3500, 2600} : geom::IntRect{});
  bench_support::time_undone_command(state, engine, id, params);
}

void BM_FillOpaqueNormal(benchmark::State &state) {
  run_undone(state, "edit.fill", {{"contents", "gray"}});
}
BENCHMARK(BM_FillOpaqueNormal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillMultiplyPartial(benchmark::State &state) {
  run_undone(state, "edit.fill", {{"contents", "gray"}, {"mode", "multiply"}, {"opacity", 60}});
}
BENCHMARK(BM_FillMultiplyPartial)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillFromHistory(benchmark::State &state) {
  run_undone(state, "edit.fill", {{"contents", "history"}});
}
BENCHMARK(BM_FillFromHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StrokeSelectionCentre10(benchmark::State &state) {
  run_undone(state, "edit.stroke", {{"width", 10}, {"color", "#ff0000"}}, true);
}
BENCHMARK(BM_StrokeSelectionCentre10)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 160 x 120 selection of a 2000 x 1500 layer filled from its 554 x 554 sampling window.
void BM_FillContentAware(benchmark::State &state) {
  engine::Engine engine = fill_engine({920, 690, 1080, 810}, 2000, 1500);
  bench_support::time_undone_command(state, engine, "edit.fill", {{"contents", "contentAware"}});
}
BENCHMARK(BM_FillContentAware)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
