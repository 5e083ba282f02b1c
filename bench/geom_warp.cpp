// links: geom
// Warp geometry at the rates its callers use it: mapping points through a preset and a custom
// mesh (per rendered vertex), the closest-point query and a surface drag (per pointer move).
#include "geom/mesh_drag.hpp"
#include "geom/warp.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr geom::Rect kFrame{0, 0, 1000, 800};

geom::BezierMesh bent_mesh(int cells) {
  const geom::Warp arc{.style = geom::WarpStyle::Arc, .bend = 40, .bounds = kFrame};
  return geom::warp_grid_points(arc, cells, cells);
}

void map_grid(benchmark::State &state, const geom::Warp &warp) {
  double sum = 0;
  for (auto _ : state) {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        sum += geom::warp_map_point(warp, x * 10.0, y * 8.0).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 10000));
}

void BM_map_preset(benchmark::State &state) {
  map_grid(state, {.style = geom::WarpStyle::Flag, .bend = 30, .bounds = kFrame});
}
BENCHMARK(BM_map_preset);

void BM_map_custom(benchmark::State &state) {
  map_grid(state, {.style = geom::WarpStyle::Custom, .bounds = kFrame, .mesh = bent_mesh(16)});
}
BENCHMARK(BM_map_custom);

void BM_closest_point(benchmark::State &state) {
  const geom::BezierMesh mesh = bent_mesh(8);
  for (auto _ : state)
    benchmark::DoNotOptimize(geom::mesh_closest_point(mesh, {420, 310}));
}
BENCHMARK(BM_closest_point)->Unit(benchmark::kMicrosecond);

void BM_drag_surface(benchmark::State &state) {
  const geom::BezierMesh start = bent_mesh(16);
  geom::BezierMesh mesh = start;
  for (auto _ : state) {
    geom::mesh_drag_surface_point(mesh, start.points, 0.43, 0.57, {12, -7});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_drag_surface)->Unit(benchmark::kMicrosecond);

} // namespace
