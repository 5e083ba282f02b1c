// links: io psd
// Saving a 6000 x 4000 RGB document of three layers as PSD: the whole model (layer channels
// compressed on the pool, the merged image rendered and compressed) and its serialisation, and
// the RLE channel encoder alone on one 24-megapixel plane.

#include "io/psd_write.hpp"
#include "psd_bench_document.hpp"

#include "psd/psd_compression.hpp"
#include "psd/psd_write.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

namespace {

using psd_bench::bench_document;
using psd_bench::kHeight;
using psd_bench::kWidth;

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
