// links: algo raster
// Filters of a 6000 x 4000 RGB8 surface through the filter executor beside libvips on the same
// image: Gaussian blur against "vips gaussblur", Unsharp Mask against "vips sharpen", Median
// radius 3 (a 37-pixel disc inside 7 x 7) against "vips rank 7 7 24" (the 7 x 7 median),
// Lanczos downscaling by half against "vips resize 0.5 --kernel lanczos3". vips runs
// as its command-line program on a native .v file (memory-mapped, so its time is the blur plus
// process start and writing the result); "vips copy" of the same file is listed as that overhead.
// The vips rows are skipped when the program is not installed.
#include "algo/filter_executor.hpp"
#include "algo/resample.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr geom::IntRect kImage{0, 0, 6000, 4000};
constexpr color::PixelFormat kRgb8{color::ColorMode::Rgb, color::SampleFormat::U8, false};

std::vector<std::uint8_t> image_bytes() {
  std::vector<std::uint8_t> bytes(6000 * 4000 * 3);
  std::uint64_t s = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // A smooth gradient with noise on top, so the blur has real work in every channel.
    bytes[i] = static_cast<std::uint8_t>(((i / 3) % 6000) / 30 + (s >> 58));
  }
  return bytes;
}

const raster::Surface &surface() {
  static const raster::Surface s = raster::surface_from_interleaved(kRgb8, kImage, image_bytes());
  return s;
}

std::string bench_dir() {
  const char *dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/sorvanta-bench-algo";
}

// Writes the image once as a PPM and converts it to vips' own format; false without vips.
bool vips_input_ready() {
  static const bool ready = [] {
    const std::string dir = bench_dir();
    if (std::system(("mkdir -p " + dir + " && command -v vips >/dev/null").c_str()) != 0)
      return false;
    const std::string ppm = dir + "/in.ppm";
    std::FILE *f = std::fopen(ppm.c_str(), "wb");
    if (!f)
      return false;
    const std::vector<std::uint8_t> bytes = image_bytes();
    std::fprintf(f, "P6\n6000 4000\n255\n");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return written && std::system(("vips copy " + ppm + " " + dir + "/in.v").c_str()) == 0;
  }();
  return ready;
}

void ours(benchmark::State &state, const algo::FilterKind &kind) {
  const raster::Surface &src = surface();
  for (auto _ : state) {
    auto out = algo::apply_filter_tiled(src, kind, kImage, kImage, nullptr, kImage, {});
    benchmark::DoNotOptimize(out);
  }
}

void vips(benchmark::State &state, const std::string &operation, const std::string &arguments) {
  if (!vips_input_ready()) {
    state.SkipWithError("vips is not installed");
    return;
  }
  const std::string dir = bench_dir();
  const std::string command =
      "vips " + operation + " " + dir + "/in.v " + dir + "/out.v " + arguments;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("vips failed");
}

void BM_GaussianSigma10(benchmark::State &s) { ours(s, algo::kinds::GaussianBlur{10}); }
void BM_GaussianSigma50(benchmark::State &s) { ours(s, algo::kinds::GaussianBlur{50}); }
void BM_GaussianSigma3(benchmark::State &s) { ours(s, algo::kinds::GaussianBlur{3}); }
void BM_BoxRadius20(benchmark::State &s) { ours(s, algo::kinds::BoxBlur{20}); }
void BM_UnsharpMaskRadius1(benchmark::State &s) { ours(s, algo::kinds::UnsharpMask{50, 1, 0}); }
void BM_MedianRadius3(benchmark::State &s) { ours(s, algo::kinds::Median{3}); }
void BM_LanczosHalf(benchmark::State &state) {
  const raster::Surface &src = surface();
  for (auto _ : state) {
    std::optional<geom::IntRect> canvas = kImage;
    auto out = algo::resample_surface(src, 0.5, 0.5, algo::ResampleMethod::Lanczos, canvas);
    benchmark::DoNotOptimize(out);
  }
}
void BM_UnsharpMaskRadius05(benchmark::State &s) { ours(s, algo::kinds::UnsharpMask{50, 0.5f, 0}); }
// Radius 100 takes the frequency-domain route (rows, then 32-column strips).
void BM_UnsharpMaskRadius100(benchmark::State &s) { ours(s, algo::kinds::UnsharpMask{50, 100, 0}); }

} // namespace

BENCHMARK(BM_GaussianSigma10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianSigma50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianSigma3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxRadius20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnsharpMaskRadius1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnsharpMaskRadius05)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnsharpMaskRadius100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MedianRadius3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(vips, gaussblur_sigma10, "gaussblur", "10")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(vips, gaussblur_sigma50, "gaussblur", "50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(vips, sharpen_sigma05, "sharpen", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(vips, sharpen_sigma1, "sharpen", "--sigma 1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(vips, median7, "rank", "7 7 24")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(vips, resize_lanczos_half, "resize", "0.5 --kernel lanczos3")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(vips, copy_overhead, "copy", "")->Unit(benchmark::kMillisecond)->UseRealTime();
