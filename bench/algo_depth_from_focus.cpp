// links: algo
// Depth from focus of a 2000 x 1500 stack of three planes with Auto-Blend's parameters, beside
// its stages: the full-size ring focus measure of one plane and one least-squares solve on the
// 1000 x 750 working grid.
#include "algo/depth_from_focus.hpp"
#include "algo/wls_solver.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kWidth = 2000, kHeight = 1500;
constexpr algo::DepthFromFocusParams kParams{1, 1, 3, 3, 0.0001f, 3.0f, 0.04f, 1.0f, 1.0f};

float noise(std::uint64_t i) {
  std::uint64_t s = i * 6364136223846793005ull + 1442695040888963407ull;
  s ^= s >> 29;
  return float((s * 0x9E3779B97F4A7C15ull) >> 40) / float(1 << 24);
}

// Plane k is sharp (noise) in the k-th vertical third and flat grey elsewhere.
struct Stack {
  std::vector<std::vector<float>> images;
  std::vector<float> guide;
  Stack() : images(3, std::vector<float>(kWidth * kHeight, 0.5f)), guide(kWidth * kHeight) {
    for (std::uint64_t i = 0; i < guide.size(); ++i) {
      const std::uint64_t k = (i % kWidth) * 3 / kWidth;
      images[k][i] = guide[i] = noise(i);
    }
  }
};

const Stack &stack() {
  static const Stack s;
  return s;
}

void BM_DepthFromFocus2000x1500x3(benchmark::State &state) {
  const Stack &s = stack();
  for (auto _ : state)
    benchmark::DoNotOptimize(algo::depth_from_focus(s.images, s.guide, kWidth, kHeight, kParams));
}

void BM_RingFocusMeasure2000x1500(benchmark::State &state) {
  const Stack &s = stack();
  for (auto _ : state)
    benchmark::DoNotOptimize(algo::ring_focus_measure(s.images[0], kWidth, kHeight, 1, 3));
}

void BM_WlsSolve1000x750(benchmark::State &state) {
  constexpr std::uint64_t w = kWidth / 2, h = kHeight / 2;
  std::vector<float> wx(w * h, 0.5f), wy(w * h, 0.5f), data(w * h), weights(w * h);
  for (std::uint64_t i = 0; i < data.size(); ++i) {
    data[i] = 2 * noise(i);
    weights[i] = noise(i + 7);
    if (i % w == w - 1)
      wx[i] = 0;
    if (i / w == h - 1)
      wy[i] = 0;
  }
  algo::WlsProblem problem = algo::wls_problem_new(wx, wy, w, h, 3.0f);
  algo::wls_set_data_weights(problem, weights);
  for (auto _ : state)
    benchmark::DoNotOptimize(algo::wls_solve(problem, data));
}

} // namespace

BENCHMARK(BM_DepthFromFocus2000x1500x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingFocusMeasure2000x1500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WlsSolve1000x750)->Unit(benchmark::kMillisecond)->UseRealTime();
