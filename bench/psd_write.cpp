// links: io psd
// Saving a 6000 x 4000 RGB document of three layers as PSD: the whole model (layer channels
// compressed on the pool, the merged image rendered and compressed) and its serialisation, and
// the RLE channel encoder alone on one 24-megapixel plane.

#include "io/psd_write.hpp"

#include "psd/psd_compression.hpp"
#include "psd/psd_write.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;

doc::Layer banded_layer(const char *name, const geom::IntRect &rect, float shift) {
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

const doc::Document &bench_document() {
  static const doc::Document document = [] {
    doc::Document d = doc::new_document("bench.psd", kWidth, kHeight, color::ColorMode::Rgb,
                                        color::SampleFormat::U8);
    d.layers.push_back(banded_layer("Base", {0, 0, kWidth, kHeight}, 0.2F));
    d.layers.push_back(banded_layer("Middle", {500, 400, 5500, 3600}, 0.6F));
    d.layers.push_back(banded_layer("Top", {2000, 1000, 4000, 3000}, 0.9F));
    return d;
  }();
  return document;
}

void BM_PsdWriteDocument(benchmark::State &state) {
  const doc::Document &document = bench_document();
  for (auto _ : state) {
    auto model = io::write_psd(document, {});
    auto bytes = psd::write_psd_file(model->file);
    benchmark::DoNotOptimize(bytes->data());
  }
}
BENCHMARK(BM_PsdWriteDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdRleEncodePlane(benchmark::State &state) {
  std::vector<std::uint8_t> plane(std::size_t{kWidth} * kHeight);
  for (std::size_t i = 0; i < plane.size(); ++i)
    plane[i] = static_cast<std::uint8_t>((i / 97) % 7 == 0 ? i * 13 : i / 4000);
  const psd::ChannelLayout layout{1, kWidth, kHeight, 8, false};
  for (auto _ : state) {
    auto encoded = psd::packbits_encode_parallel(psd::Compression::of(psd::Compression::Kind::Rle),
                                                 plane, layout);
    benchmark::DoNotOptimize(encoded->data());
  }
}
BENCHMARK(BM_PsdRleEncodePlane)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
