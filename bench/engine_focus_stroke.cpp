// links: engine
// Blur and Sharpen strokes run as commands on a 2000 x 1500 RGBA8 layer of noise: a 1000-pixel
// diagonal stroke with a 40 px brush (sigma 1.2) and with a 200 px brush (sigma 4), and a
// protected sharpen stroke with the 40 px brush. Each run is undone outside the timing.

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

constexpr std::uint32_t kWidth = 2000, kHeight = 1500;

engine::Engine focus_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("Bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  std::vector<float> values(std::size_t(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = (i % 4 == 3) ? 1.0f : static_cast<float>((i * 37) % 251) / 250.0f;
  raster::Surface surface =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  raster::write_rect_f32_parallel(surface, {0, 0, std::int32_t(kWidth), std::int32_t(kHeight)},
                                  values);
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{std::move(surface)}));
  engine::add_document(engine, std::move(document));
  return engine;
}

void run_stroke(benchmark::State &state, std::string_view id, int size) {
  engine::Engine engine = focus_engine();
  const json params = {{"points", {{400, 300}, {1107, 1007}}},
                       {"size", size},
                       {"hardness", 50},
                       {"spacing", 25},
                       {"strength", 50}};
  bench_support::time_undone_command(state, engine, id, params);
}

void BM_BlurStroke40(benchmark::State &state) { run_stroke(state, "paint.blur", 40); }
BENCHMARK(BM_BlurStroke40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurStroke200(benchmark::State &state) { run_stroke(state, "paint.blur", 200); }
BENCHMARK(BM_BlurStroke200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharpenStroke40(benchmark::State &state) { run_stroke(state, "paint.sharpen", 40); }
BENCHMARK(BM_SharpenStroke40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
