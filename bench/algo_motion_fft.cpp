// links: algo raster
// Motion Blur of a 4000 x 4000 RGB8 surface through the filter executor, in an arena of 8
// threads (with 13 or more the cost rule keeps a target of this size on the direct arm, whose
// tiles spread better over the pool). Distance 1000 takes the frequency-domain route; distance
// 999 stays on the direct arm (three channels need a distance of 1000 for the FFT), so the two
// rows show the two paths' cost side by side. vips has no motion blur to compare with.
#include "algo/filter_executor.hpp"
#include "raster/region.hpp"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <vector>

namespace {

constexpr geom::IntRect kSquare{0, 0, 4000, 4000};

const raster::Surface &square() {
  static const raster::Surface s = [] {
    std::vector<std::uint8_t> bytes(4000 * 4000 * 3);
    std::uint64_t r = 7;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      r = r * 6364136223846793005ull + 1442695040888963407ull;
      bytes[i] = static_cast<std::uint8_t>(((i / 3) % 4000) / 20 + (r >> 58));
    }
    return raster::surface_from_interleaved({color::ColorMode::Rgb, color::SampleFormat::U8, false},
                                            kSquare, bytes);
  }();
  return s;
}

void motion(benchmark::State &state, float distance) {
  const raster::Surface &src = square();
  tbb::task_arena arena(8);
  for (auto _ : state)
    arena.execute([&] {
      auto out = algo::apply_filter_tiled(src, algo::kinds::MotionBlur{30, distance}, kSquare,
                                          kSquare, nullptr, kSquare, {});
      benchmark::DoNotOptimize(out);
    });
}

void BM_MotionFftDistance1000(benchmark::State &s) { motion(s, 1000); }
void BM_MotionDirectDistance999(benchmark::State &s) { motion(s, 999); }

} // namespace

BENCHMARK(BM_MotionFftDistance1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MotionDirectDistance999)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
