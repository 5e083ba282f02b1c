// links: app
// The screen colour picker's conversion of a captured X screen to RGBA: a 3840 x 2160 picture of
// 32-bit pixels (8-8-8 masks) and of 16-bit pixels (5-6-5 masks), as XGetImage hands them over.
#include "../apps/sorvanta/src/x11_screen_pixels.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr std::uint32_t kW = 3840, kH = 2160;

void convert_screen(benchmark::State &state, int bits, app::VisualMasks masks) {
  const std::size_t line = std::size_t(kW) * std::size_t(bits / 8);
  std::vector<std::uint8_t> data(line * kH);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const app::ImageRows rows{data.data(), kW, kH, line, bits, false};
  std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
  for (auto _ : state) {
    app::rgba_from_rows(rows, masks, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(kW) * kH);
}

void BM_Screen32(benchmark::State &state) {
  convert_screen(state, 32, {0xFF0000, 0x00FF00, 0x0000FF});
}
void BM_Screen16(benchmark::State &state) { convert_screen(state, 16, {0xF800, 0x07E0, 0x001F}); }

BENCHMARK(BM_Screen32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen16)->Unit(benchmark::kMillisecond);

} // namespace
