// links: engine
// Recording the measurement of a selection on a 4000 x 3000 RGB document: the composite under
// the selection, the gray map, the feature labelling and perimeters and the statistics of 400
// square features (a 20 x 20 grid of 120 x 120 squares, 5.8 megapixels selected). The rows are
// cleared outside the timing.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
constexpr color::PixelFormat kGrey8{color::ColorMode::Grayscale, color::SampleFormat::U8, false};

engine::Engine measured_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface pixels = raster::new_surface(kRgba8);
  raster::fill_rect(pixels, {0, 0, std::int32_t(kWidth), std::int32_t(kHeight)},
                    std::vector<float>{0.2f, 0.5f, 0.7f, 1});
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(pixels)}));
  doc::Selection selection{raster::new_surface(kGrey8)};
  for (std::int32_t row = 0; row < 20; ++row)
    for (std::int32_t column = 0; column < 20; ++column)
      raster::fill_rect(selection.surface,
                        {100 + column * 190, 50 + row * 145, 220 + column * 190, 170 + row * 145},
                        std::vector<float>{1});
  document.selection = std::move(selection);
  engine::add_document(engine, std::move(document));
  return engine;
}

void BM_RecordSelectionMeasurement(benchmark::State &state) {
  engine::Engine engine = measured_engine();
  const nlohmann::json params = {{"source", "selection"}, {"dateTime", "bench"}};
  for (auto _ : state) {
    auto result = engine::execute_and_wait(engine, "image.analysis.recordMeasurements", params);
    if (!result || (*result)["rows"].size() != 401)
      std::abort();
    state.PauseTiming();
    engine.measurement_log.rows.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordSelectionMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
