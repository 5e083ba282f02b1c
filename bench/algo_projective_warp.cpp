// links: algo
// The projective resampler behind Auto-Align on a 3000 x 2000 RGBA8 layer turned by 3 degrees,
// per interpolation, the same turn through a lens (the geometric correction's warp, which
// undoes the lens by Newton steps per pixel), beside one copy of the same tiles (the memory
// floor of writing a layer).

#include "algo/camera_warp.hpp"
#include "algo/projective_warp.hpp"

#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times two warps of one shared 3000 x 2000 picture, and a plain copy of as many bytes for scale.
// layer() builds the picture on its first call and both warps read that same surface. The
// benchmark argument picks the interpolation, so rows with equal arguments compare directly.
constexpr std::int32_t kWidth = 3000, kHeight = 2000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

const raster::Surface &layer() {
  static const raster::Surface surface = [] {
    std::vector<float> values(std::size_t(kWidth) * kHeight * 4);
    // Alpha is 1 throughout; the other values step through multiples of 1/250 from 0 to 1. For
    // example i = 1 gives 37 / 250 = 0.148, and i = 8 gives 296 % 251 = 45, so 0.18.
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = (i % 4 == 3) ? 1.0f : float((i * 37) % 251) / 250.0f;
    raster::Surface s = raster::new_surface(kRgba8);
    raster::write_rect_f32_parallel(s, {0, 0, kWidth, kHeight}, values);
    return s;
  }();
  return surface;
}

void BM_WarpTurned(benchmark::State &state) {
  const double a = 3.0 * 3.14159265358979 / 180;
  // Rows in reading order: a rotation, then a shift by (40, -20), so (0, 0) goes to (40, -20). The
  // last row 0 0 1 keeps the projective divisor at 1.
  const algo::Matrix3 turn{std::cos(a), -std::sin(a), 40, std::sin(a), std::cos(a), -20, 0, 0, 1};
  const auto interpolation = static_cast<algo::WarpInterpolation>(state.range(0));
  for (auto _ : state) {
    auto out = algo::warp_surface_projective(layer(), {0, 0, kWidth, kHeight}, turn, interpolation);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WarpTurned)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpTurnedThroughLens(benchmark::State &state) {
  const double a = 3.0 * 3.14159265358979 / 180;
  algo::PanoCamera camera;
  camera.focal = kWidth;
  camera.center = {kWidth / 2.0, kHeight / 2.0};
  camera.radial_k = -0.05;
  // The shift is (1540, 980): the picture's middle (1500, 1000) moved by the same (40, -20) as in
  // BM_WarpTurned.
  camera.homography = {std::cos(a),
                       -std::sin(a),
                       kWidth / 2.0 + 40,
                       std::sin(a),
                       std::cos(a),
                       kHeight / 2.0 - 20,
                       0,
                       0,
                       1};
  const auto interpolation = static_cast<algo::WarpInterpolation>(state.range(0));
  for (auto _ : state) {
    auto out = algo::warp_surface_camera(layer(), {0, 0, kWidth, kHeight}, camera, interpolation);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WarpTurnedThroughLens)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyLayerBytes(benchmark::State &state) {
  const std::size_t bytes = std::size_t(kWidth) * kHeight * 4;
  // Both vectors are filled before the loop, so first-touch page faults stay out of the timing.
  std::vector<std::uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_CopyLayerBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
