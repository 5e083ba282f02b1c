// links: io
// OpenRaster files of a 6000 x 4000 document with two pixel layers: writing (every layer
// rendered, trimmed and encoded, the merged image and the thumbnail), checking what it would
// lose (no pixels touched: aim well under a millisecond) and reading it back.

#include "io/openraster_read.hpp"
#include "io/openraster_write.hpp"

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

const doc::Document &bench_document() {
  static const doc::Document document = [] {
    doc::Document d =
        doc::new_document("bench.ora", 6000, 4000, color::ColorMode::Rgb, color::SampleFormat::U8);
    d.layers.push_back(banded_layer("base", {0, 0, 6000, 4000}, 1));
    d.layers.push_back(banded_layer("half", {1000, 800, 4000, 3200}, 0.5f));
    return d;
  }();
  return document;
}

const std::vector<std::uint8_t> &bench_file() {
  static const std::vector<std::uint8_t> bytes = io::write_openraster(bench_document())->bytes;
  return bytes;
}

void BM_OpenRasterWrite(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(io::write_openraster(bench_document()));
}
BENCHMARK(BM_OpenRasterWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenRasterCheck(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(io::check_openraster_save(bench_document()));
}
BENCHMARK(BM_OpenRasterCheck)->Unit(benchmark::kMicrosecond);

void BM_OpenRasterRead(benchmark::State &state) {
  const auto &bytes = bench_file();
  for (auto _ : state)
    benchmark::DoNotOptimize(io::read_openraster("bench.ora", bytes));
}
BENCHMARK(BM_OpenRasterRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
