// links: raster
// Region reads and writes of a 6000 x 4000 RGBA8 surface beside plain memcpy of the same data:
// the byte paths against a memcpy of the stored bytes, the float paths against a memcpy of the
// float buffer.
#include "raster/display_readout.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr geom::IntRect kRegion{0, 0, 6000, 4000};
constexpr std::size_t kPixels = 6000 * 4000;
constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};

raster::Surface painted_surface() {
  std::vector<std::uint8_t> bytes(kPixels * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  return raster::surface_from_interleaved(kRgba8, kRegion, bytes);
}

void set_bytes(benchmark::State &state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_memcpy_bytes(benchmark::State &state) {
  std::vector<std::uint8_t> a(kPixels * 4, 1), b(kPixels * 4);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  set_bytes(state, a.size());
}

// The byte read returns a new buffer, so its fair peer copies into fresh memory too.
void BM_memcpy_bytes_new_buffer(benchmark::State &state) {
  std::vector<std::uint8_t> a(kPixels * 4, 1);
  for (auto _ : state) {
    std::vector<std::uint8_t> b(a.size());
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  set_bytes(state, a.size());
}

void BM_memcpy_floats(benchmark::State &state) {
  std::vector<float> a(kPixels * 4, 1), b(kPixels * 4);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * sizeof(float));
    benchmark::DoNotOptimize(b.data());
  }
  set_bytes(state, a.size() * sizeof(float));
}

void BM_read_rect_bytes(benchmark::State &state) {
  const raster::Surface s = painted_surface();
  for (auto _ : state)
    benchmark::DoNotOptimize(raster::read_rect_bytes(s, kRegion));
  set_bytes(state, kPixels * 4);
}

void BM_write_rect_interleaved(benchmark::State &state) {
  raster::Surface s = painted_surface();
  const std::vector<std::uint8_t> bytes(kPixels * 4, 3);
  for (auto _ : state)
    raster::write_rect_interleaved(s, kRegion, bytes);
  set_bytes(state, kPixels * 4);
}

void BM_read_rect_f32_into(benchmark::State &state) {
  const raster::Surface s = painted_surface();
  std::vector<float> out(kPixels * 4);
  for (auto _ : state) {
    raster::read_rect_f32_into(s, kRegion, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, kPixels * 4 * sizeof(float));
}

using FloatWrite = void (*)(raster::Surface &, const geom::IntRect &, std::span<const float>);

template <FloatWrite Write> void BM_write_floats(benchmark::State &state) {
  raster::Surface s = painted_surface();
  const std::vector<float> data(kPixels * 4, 0.5f);
  for (auto _ : state)
    Write(s, kRegion, data);
  set_bytes(state, kPixels * 4 * sizeof(float));
}

// The canvas path: 8-bit RGBA tiles are copied without conversion.
void BM_read_rect_display_rgba8(benchmark::State &state) {
  const raster::Surface s = painted_surface();
  std::vector<std::uint8_t> out(kPixels * 4);
  for (auto _ : state) {
    raster::read_rect_display_rgba8(s, kRegion, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, kPixels * 4);
}

void BM_convert_rgba8_to_gray8(benchmark::State &state) {
  const raster::Surface s = painted_surface();
  for (auto _ : state)
    benchmark::DoNotOptimize(raster::convert_pixel_format(
        s, {color::ColorMode::Grayscale, color::SampleFormat::U8, false}));
  set_bytes(state, kPixels * 4);
}

} // namespace

BENCHMARK(BM_memcpy_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_bytes_new_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_rect_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_rect_interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_rect_f32_into)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_floats<raster::write_rect_f32>)
    ->Name("BM_write_rect_f32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_write_floats<raster::write_rect_f32_parallel>)
    ->Name("BM_write_rect_f32_parallel")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_rect_display_rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_rgba8_to_gray8)->Unit(benchmark::kMillisecond);
