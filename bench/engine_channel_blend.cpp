// links: engine
// Apply Image and Calculations on a 6000 x 4000 RGB document run as commands, beside one memcpy
// pass over their inputs as stored: Apply Image reads the RGBA8 layer and an 8-bit alpha channel
// (120 MB), Calculations two 8-bit channels (48 MB). Each run is undone outside the timing.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"
#include "engine/undo.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include "undone_command.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

namespace {

using nlohmann::json;

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
constexpr color::PixelFormat kGrey8{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
constexpr geom::IntRect kCanvas{0, 0, std::int32_t(kWidth), std::int32_t(kHeight)};

raster::Surface ramp_surface(const color::PixelFormat &format, std::size_t channels) {
  std::vector<float> values(kPixels * channels);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>((i * 37) % 251) / 250.0f;
  raster::Surface surface = raster::new_surface(format);
  raster::write_rect_f32_parallel(surface, kCanvas, values);
  return surface;
}

engine::Engine blend_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document =
      doc::new_document("Bench", kWidth, kHeight, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers.push_back(doc::new_layer("Layer 1", doc::RasterContent{ramp_surface(kRgba8, 4)}));
  doc::Channel channel;
  channel.name = "Alpha 1";
  channel.surface = ramp_surface(kGrey8, 1);
  document.channels.push_back(channel);
  channel.name = "Alpha 2";
  document.channels.push_back(std::move(channel));
  engine::add_document(engine, std::move(document));
  return engine;
}

void run_undone(benchmark::State &state, std::string_view id, const json &params) {
  engine::Engine engine = blend_engine();
  bench_support::time_undone_command(state, engine, id, params);
}

void BM_ApplyImageAlphaIntoLayer(benchmark::State &state) {
  run_undone(state, "image.applyImage",
             {{"sourceChannel", 0}, {"blending", "overlay"}, {"opacity", 80}});
}
BENCHMARK(BM_ApplyImageAlphaIntoLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The composite as source: rendered tile by tile on the way.
void BM_ApplyImageCompositeIntoLayer(benchmark::State &state) {
  run_undone(state, "image.applyImage", {{"blending", "multiply"}});
}
BENCHMARK(BM_ApplyImageCompositeIntoLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalculationsTwoChannels(benchmark::State &state) {
  run_undone(state, "image.calculations",
             {{"source1Channel", 0}, {"source2Channel", 1}, {"blending", "softLight"}});
}
BENCHMARK(BM_CalculationsTwoChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

void memcpy_floor(benchmark::State &state, std::size_t bytes) {
  std::vector<std::uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_MemcpyApplyImageInputs(benchmark::State &state) { memcpy_floor(state, kPixels * 5); }
BENCHMARK(BM_MemcpyApplyImageInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyCalculationsInputs(benchmark::State &state) { memcpy_floor(state, kPixels * 2); }
BENCHMARK(BM_MemcpyCalculationsInputs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
