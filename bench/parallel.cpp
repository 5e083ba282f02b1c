// links: base
// The cost of handing a trivial band loop to the pool, beside the same loop inline.
#include "base/parallel.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_InlineRows(benchmark::State &state) {
  std::vector<float> row(4096 * 1024, 1.0f);
  for (auto _ : state) {
    for (auto &v : row)
      v *= 1.0001f;
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size() * sizeof(float)));
}
BENCHMARK(BM_InlineRows);

void BM_ParallelRows(benchmark::State &state) {
  std::vector<float> row(4096 * 1024, 1.0f);
  for (auto _ : state) {
    // No cancel check, so every band runs.
    (void)base::parallel_bands(0, 1024, 16, [&](std::int64_t b, std::int64_t e) {
      for (auto i = b * 4096; i < e * 4096; ++i)
        row[static_cast<std::size_t>(i)] *= 1.0001f;
    });
    benchmark::DoNotOptimize(row.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size() * sizeof(float)));
}
BENCHMARK(BM_ParallelRows)->UseRealTime();

} // namespace
