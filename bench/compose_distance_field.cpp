// links: compose
// The exact distance transform under the precise layer effects: the inner and outer fields of an
// anti-aliased ellipse filling a 4000 x 3000 layer, and of a 9000 x 400 band (long rows, where
// the transform works far from the origin), in megapixels per second.
#include "compose/distance_field.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

compose::Map ellipse(std::uint64_t w, std::uint64_t h) {
  compose::Map map{std::vector<float>(w * h), w, h};
  const double rx = w / 2.0 - 20, ry = h / 2.0 - 20;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - w / 2.0) / rx, dy = (y + 0.5 - h / 2.0) / ry;
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
      map.values[y * w + x] = static_cast<float>(std::clamp(edge + 0.5, 0.0, 1.0));
    }
  return map;
}

void BM_exact_fields(benchmark::State &state) {
  const compose::Map map = ellipse(static_cast<std::uint64_t>(state.range(0)),
                                   static_cast<std::uint64_t>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(compose::inner_distance_field(map, false));
    benchmark::DoNotOptimize(compose::outer_distance_field(map, false));
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                  static_cast<double>(map.values.size()) / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_exact_fields)
    ->Args({4000, 3000})
    ->Args({9000, 400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
