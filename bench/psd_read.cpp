// links: io psd
// Opening a 6000 x 4000 RGB PSD of three layers (channels decoded side by side, interleaved on
// the pool), and the planes-to-pixels interleave alone for one 24-megapixel RGBA layer.

#include "io/psd_channel_planes.hpp"
#include "io/psd_read_document.hpp"
#include "io/psd_write.hpp"
#include "psd_bench_document.hpp"

#include "psd/psd_write.hpp"

#include <benchmark/benchmark.h>

namespace {

const std::vector<std::uint8_t> &bench_file() {
  static const std::vector<std::uint8_t> bytes =
      psd::write_psd_file(io::write_psd(psd_bench::bench_document(), {})->file).value();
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
  const std::size_t pixels = std::size_t{psd_bench::kWidth} * psd_bench::kHeight;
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
