// links: paint raster
// A 2000-dab stroke of a 100 px round brush across a 6000 x 4000 RGBA8 layer: stamping the dabs
// into stroke tiles alone, and the whole stroke painted into the layer (stamping plus the
// composite from the untouched base).
#include "paint/stroke_composite.hpp"
#include "paint/stroke_into_layer.hpp"
#include "paint/stroke_renderer.hpp"

#include "raster/region.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr color::PixelFormat kRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
constexpr int kDabs = 2000;

paint::BrushSettings bench_brush() {
  paint::BrushSettings brush;
  brush.size = 100;
  brush.hardness = 0.8f;
  brush.spacing = 0.1f; // 10 px apart: 2000 dabs along 20000 px
  brush.pressure_size = false;
  brush.color = {0.8f, 0.2f, 0.1f, 1};
  return brush;
}

// A zig-zag over the layer, 19995 px long: a dab every 10 px makes kDabs dabs.
std::vector<paint::StrokePoint> bench_points() {
  std::vector<paint::StrokePoint> points;
  const double legs[][2] = {{100, 200},  {5900, 200}, {5900, 2000},
                            {100, 2000}, {100, 3800}, {4895, 3800}};
  for (const auto &leg : legs) {
    paint::StrokePoint p;
    p.x = leg[0];
    p.y = leg[1];
    points.push_back(p);
  }
  return points;
}

raster::Surface bench_layer() {
  raster::Surface layer = raster::new_surface(kRgba8);
  raster::fill_rect(layer, {0, 0, 6000, 4000}, std::vector<float>{0.9f, 0.9f, 0.9f, 1});
  return layer;
}

void BM_StampStroke(benchmark::State &state) {
  const std::vector<paint::StrokePoint> points = bench_points();
  for (auto _ : state) {
    paint::StrokeRenderer renderer = paint::stroke_renderer_new(bench_brush(), kRgba8, 1);
    paint::render_and_flush(renderer, points);
    paint::finish_stroke(renderer);
    benchmark::DoNotOptimize(renderer.tiles.tiles.size());
    state.counters["dabs"] = static_cast<double>(renderer.stamped);
  }
}
BENCHMARK(BM_StampStroke)->Unit(benchmark::kMillisecond);

void BM_StrokeIntoLayer(benchmark::State &state) {
  const std::vector<paint::StrokePoint> points = bench_points();
  const raster::Surface layer = bench_layer();
  for (auto _ : state) {
    raster::Surface target = layer;
    const geom::IntRect painted =
        paint::render_stroke_on_surface(target, bench_brush(), points, nullptr, false, 1);
    benchmark::DoNotOptimize(painted);
  }
  state.counters["dabs"] = kDabs;
}
BENCHMARK(BM_StrokeIntoLayer)->Unit(benchmark::kMillisecond);

} // namespace
