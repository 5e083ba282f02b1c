// links: engine
// The clipboard commands on a 6000 x 4000 RGBA8 layer painted all over: "edit.copy" without a
// selection (whole tiles shared, only edge tiles read), with a selection at half coverage
// everywhere (every tile read and written), and "edit.paste" of the copy back in place (the
// new layer shares the clipboard's tiles), undone outside the timing.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "raster/region.hpp"

#include "undone_command.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace {

using nlohmann::json;

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
constexpr geom::IntRect kCanvas{0, 0, std::int32_t(kWidth), std::int32_t(kHeight)};

engine::Engine painted_engine(bool with_selection) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("Bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface pixels =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const std::vector<float> values{0.8f, 0.4f, 0.2f, 1.0f};
  // Shifted by a few pixels, so the edge tiles are cut and read.
  raster::fill_rect(pixels, {3, 3, kCanvas.x1 - 3, kCanvas.y1 - 3}, values);
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(pixels)}));
  if (with_selection) {
    raster::Surface selection =
        raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U8, false});
    raster::fill_rect(selection, kCanvas, std::vector<float>{0.5f});
    document.selection = doc::Selection{std::move(selection), 1, true};
  }
  engine::add_document(engine, std::move(document));
  return engine;
}

void time_copy(benchmark::State &state, bool with_selection) {
  engine::Engine engine = painted_engine(with_selection);
  for (auto _ : state) {
    const auto result = engine::execute_and_wait(engine, "edit.copy", json::object());
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
}

void BM_CopyWithoutSelection(benchmark::State &state) { time_copy(state, false); }
void BM_CopyHalfSelected(benchmark::State &state) { time_copy(state, true); }

void BM_PasteInPlace(benchmark::State &state) {
  engine::Engine engine = painted_engine(false);
  if (!engine::execute_and_wait(engine, "edit.copy", json::object())) {
    state.SkipWithError("copy failed");
    return;
  }
  bench_support::time_undone_command(state, engine, "edit.pasteSpecial.pasteInPlace",
                                     json::object());
}

BENCHMARK(BM_CopyWithoutSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHalfSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteInPlace)->Unit(benchmark::kMillisecond);

} // namespace
