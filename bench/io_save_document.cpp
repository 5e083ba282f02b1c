// links: io
// Saves of a 6000 x 4000 8-bit RGB document through the save dispatcher, to TIFF without
// compression so that the dispatcher's own work shows: one plain layer (read straight from its
// tiles), two layers (composited), and the two layers kept as Photoshop layer data.

#include "io/save_document.hpp"

#include "doc/layer.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

namespace {

// A layer of one colour over `rect`, with a darker square in its middle so that it is not
// uniform.
doc::Layer patched_layer(const char *name, const geom::IntRect &rect, float alpha) {
  raster::Surface surface =
      raster::new_surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float light[] = {0.9f, 0.6f, 0.3f, alpha};
  const float dark[] = {0.1f, 0.2f, 0.3f, alpha};
  raster::fill_rect(surface, rect, light);
  const std::int32_t cx = (rect.x0 + rect.x1) / 2;
  const std::int32_t cy = (rect.y0 + rect.y1) / 2;
  raster::fill_rect(surface, {cx - 500, cy - 500, cx + 500, cy + 500}, dark);
  return doc::new_layer(name, doc::RasterContent{std::move(surface)});
}

doc::Document bench_document(bool second_layer) {
  doc::Document d =
      doc::new_document("bench", 6000, 4000, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(patched_layer("base", {0, 0, 6000, 4000}, 1));
  if (second_layer)
    d.layers.push_back(patched_layer("half", {1000, 800, 4000, 3200}, 0.5f));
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
