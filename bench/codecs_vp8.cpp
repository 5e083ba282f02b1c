// links: codecs
// Lossy WebP encoding of a 1024 x 768 photo-like image with our VP8 encoder, next to libwebp's
// own lossy encoder (WebPEncodeRGB, default method 4) on the same pixels and quality.
#include "codecs/vp8_encoder.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <webp/encode.h>

namespace {

constexpr std::uint32_t kW = 1024, kH = 768;

std::vector<std::uint8_t> photo_like() {
  std::vector<std::uint8_t> px(std::size_t{kW} * kH * 3);
  std::mt19937 rng(1);
  std::normal_distribution<double> grain(0, 6);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        const double base = 128 + 90 * std::sin(x * 0.01 * (c + 1)) * std::cos(y * 0.013) +
                            ((x / 64 + y / 48) % 2 ? 20 : -20) + grain(rng);
        px[(std::size_t{y} * kW + x) * 3 + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(std::clamp(base, 0.0, 255.0));
      }
  return px;
}

void BM_OurVp8Encode(benchmark::State &state) {
  const auto px = photo_like();
  const auto yuv = codecs::yuv_frame_from_rgb(px, kW, kH, 3);
  for (auto _ : state) {
    auto frame = codecs::encode_vp8_frame(yuv, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_OurVp8Encode)->Arg(75)->Arg(95)->Unit(benchmark::kMillisecond);

void BM_LibwebpLossyEncode(benchmark::State &state) {
  const auto px = photo_like();
  for (auto _ : state) {
    std::uint8_t *out = nullptr;
    const std::size_t n =
        WebPEncodeRGB(px.data(), kW, kH, kW * 3, static_cast<float>(state.range(0)), &out);
    benchmark::DoNotOptimize(n);
    WebPFree(out);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_LibwebpLossyEncode)->Arg(75)->Arg(95)->Unit(benchmark::kMillisecond);

} // namespace
