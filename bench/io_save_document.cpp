// links: io
// Saves of a 6000 x 4000 8-bit RGB document through the save dispatcher, to TIFF without
// compression so that the dispatcher's own work shows: one plain layer (read straight from its
// tiles), two layers (composited), and the two layers kept as Photoshop layer data.

#include "io/save_document.hpp"

#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

namespace {

doc::Layer banded_layer(const char *name, const geom::IntRect &rect, float alpha) {
  raster::Surface surface =
      raster::new_surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const std::int32_t bands = 16;
  const std::int32_t rows = (rect.y1 - rect.y0) / bands;
  for (std::int32_t band = 0; band < bands; ++band) {
    const float grey = static_cast<float>(band) / float(bands - 1);
    const float values[] = {grey, 1 - grey, grey / 2, alpha};
    raster::fill_rect(
        surface, {rect.x0, rect.y0 + band * rows, rect.x1, rect.y0 + (band + 1) * rows}, values);
  }
  return doc::new_layer(name, doc::RasterContent{std::move(surface)});
}

doc::Document bench_document(bool second_layer) {
  doc::Document d =
      doc::new_document("bench", 6000, 4000, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(banded_layer("base", {0, 0, 6000, 4000}, 1));
  if (second_layer)
    d.layers.push_back(banded_layer("half", {1000, 800, 4000, 3200}, 0.5f));
  return d;
}

void run_save(benchmark::State &state, bool second_layer, bool tiff_layers) {
  const doc::Document document = bench_document(second_layer);
  io::SaveOptions options;
  options.tiff_layers = tiff_layers;
  for (auto _ : state)
    benchmark::DoNotOptimize(io::save_document(document, "bench.tif", options));
}

void BM_SaveFlatPlainLayer(benchmark::State &state) { run_save(state, false, false); }
BENCHMARK(BM_SaveFlatPlainLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveFlatComposite(benchmark::State &state) { run_save(state, true, false); }
BENCHMARK(BM_SaveFlatComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLayeredTiff(benchmark::State &state) { run_save(state, true, true); }
BENCHMARK(BM_SaveLayeredTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
