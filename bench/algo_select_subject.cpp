// links: algo
// Select Subject on a 6000 x 4000 picture (a bright disc on a noisy dark background), read from
// a source that computes its pixels, so the figure is the segmentation's alone; beside it the
// reduced read by itself (factor 15, the working image of 400 x 267).
#include "algo/select_subject.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int32_t kWidth = 6000, kHeight = 4000;

class DiscSource final : public algo::SegmentSource {
public:
  algo::RgbImage read_full(const geom::IntRect &rect) const override {
    const std::int64_t w = rect.width(), h = rect.height();
    algo::RgbImage image{std::vector<std::array<float, 3>>(std::size_t(w * h)), std::uint64_t(w),
                         std::uint64_t(h)};
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t gx = rect.x0 + x, gy = rect.y0 + y;
        std::uint64_t s = std::uint64_t(gy * kWidth + gx) * 6364136223846793005ull + 1;
        s ^= s >> 29;
        const float jitter = 0.1f * (float((s * 0x9E3779B97F4A7C15ull) >> 40) / float(1 << 24));
        const bool inside = std::hypot(float(gx - 2900), float(gy - 2100)) < 1300.0f;
        image.pixels[std::size_t(y * w + x)] =
            inside ? std::array<float, 3>{0.95f, 0.85f, 0.3f}
                   : std::array<float, 3>{0.15f + jitter, 0.2f + jitter, 0.25f + jitter};
      }
    return image;
  }
};

void BM_SelectSubject6000x4000(benchmark::State &state) {
  const DiscSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(algo::select_subject(source, {0, 0, kWidth, kHeight}, {}));
}

void BM_ReducedRead6000x4000(benchmark::State &state) {
  const DiscSource source;
  for (auto _ : state)
    benchmark::DoNotOptimize(source.read_reduced({0, 0, kWidth, kHeight}, 15));
}

} // namespace

BENCHMARK(BM_SelectSubject6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducedRead6000x4000)->Unit(benchmark::kMillisecond);
