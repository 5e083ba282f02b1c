// links: io psd
// Opening a 6000 x 4000 RGB PSD of three layers (channels decoded side by side, interleaved on
// the pool), and the planes-to-pixels interleave alone for one 24-megapixel RGBA layer.

#include "io/psd_channel_planes.hpp"
#include "io/psd_read_document.hpp"
#include "io/psd_write.hpp"

#include "psd/psd_write.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int32_t kReadWidth = 6000;
constexpr std::int32_t kReadHeight = 4000;

doc::Layer striped_layer(const char *name, const geom::IntRect &rect, float shift) {
  raster::Surface surface =
      raster::new_surface(color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U8, true});
  for (std::int32_t band = 0; band < 16; ++band) {
    const float grey = static_cast<float>(band) / 15.0F;
    const float values[] = {grey, 1 - grey, shift, band % 3 == 0 ? 0.5F : 1.0F};
    const std::int32_t step = rect.height() / 16;
    raster::fill_rect(
        surface, {rect.x0, rect.y0 + band * step, rect.x1, rect.y0 + (band + 1) * step}, values);
  }
  return doc::new_layer(name, doc::RasterContent{std::move(surface)});
}

const std::vector<std::uint8_t> &bench_file() {
  static const std::vector<std::uint8_t> bytes = [] {
    doc::Document d = doc::new_document("bench.psd", kReadWidth, kReadHeight, color::ColorMode::Rgb,
                                        color::SampleFormat::U8);
    d.layers.push_back(striped_layer("Base", {0, 0, kReadWidth, kReadHeight}, 0.2F));
    d.layers.push_back(striped_layer("Middle", {500, 400, 5500, 3600}, 0.6F));
    d.layers.push_back(striped_layer("Top", {2000, 1000, 4000, 3000}, 0.9F));
    return psd::write_psd_file(io::write_psd(d, {})->file).value();
  }();
  return bytes;
}

void BM_PsdReadDocument(benchmark::State &state) {
  const std::vector<std::uint8_t> &bytes = bench_file();
  for (auto _ : state) {
    auto opened = io::read_psd("bench.psd", bytes);
    benchmark::DoNotOptimize(opened->document.layers.data());
  }
}
BENCHMARK(BM_PsdReadDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdPlanesToSurface(benchmark::State &state) {
  const std::size_t pixels = std::size_t{kReadWidth} * kReadHeight;
  std::vector<std::vector<std::uint8_t>> planes(4, std::vector<std::uint8_t>(pixels));
  for (std::size_t c = 0; c < planes.size(); ++c)
    for (std::size_t i = 0; i < pixels; ++i)
      planes[c][i] = static_cast<std::uint8_t>(i * (c + 3) / 4000);
  const std::vector<std::optional<std::span<const std::uint8_t>>> views(planes.begin(),
                                                                        planes.end());
  const std::vector<std::vector<std::uint8_t>> defaults(4, {0});
  const bool invert[4] = {};
  for (auto _ : state) {
    auto bytes =
        io::planes_to_surface_parallel(views, defaults, pixels, color::SampleFormat::U8, invert);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PsdPlanesToSurface)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
