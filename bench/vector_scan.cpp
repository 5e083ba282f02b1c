// links: vector PkgConfig::CAIRO
// Scan conversion of a closed 2,000-segment path over 4000 x 4000 pixels beside cairo's A8 fill
// of the same polygon: our banded parallel scan, our single-band scan, and cairo (one thread).
#include "vector/coverage.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kSize = 4000;
constexpr int kSegments = 2000;
constexpr geom::IntRect kRect{0, 0, kSize, kSize};

// A wavy flower (simple polygon) or a 667-point star drawn three times round (self-crossing).
std::vector<doc::Point> outline(bool crossing) {
  std::vector<doc::Point> pts;
  for (int i = 0; i < kSegments; ++i) {
    const double a = 2 * std::numbers::pi * i / kSegments;
    if (crossing) {
      const double b = a * 3 + (i % 2) * 0.01;
      const double r = i % 2 ? 1900 : 700;
      pts.push_back({2000 + r * std::cos(b), 2000 + r * std::sin(b)});
    } else {
      const double r = 1700 + 250 * std::sin(a * 37);
      pts.push_back({2000 + r * std::cos(a), 2000 + r * std::sin(a)});
    }
  }
  return pts;
}

vector::EdgeList edges(bool crossing) {
  vector::EdgeList list;
  const std::vector<std::vector<doc::Point>> polys{outline(crossing)};
  vector::add_polylines_to_edges(list, polys, doc::FillRule::NonZero, doc::SubpathOp::Combine);
  vector::sort_edges(list);
  return list;
}

void set_pixels(benchmark::State &state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSize * kSize);
}

void BM_ours_parallel(benchmark::State &state) {
  const vector::EdgeList list = edges(state.range(0) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(vector::fill_edges_to_mask(list, kRect));
  set_pixels(state);
}

void BM_ours_one_band(benchmark::State &state) {
  const vector::EdgeList list = edges(state.range(0) != 0);
  std::vector<float> out(static_cast<std::size_t>(kSize) * kSize);
  for (auto _ : state) {
    vector::scan_band(list, kRect, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_pixels(state);
}

// The single band again, with the output buffer allocated per call as fill_edges_to_mask does.
void BM_ours_one_band_alloc(benchmark::State &state) {
  const vector::EdgeList list = edges(state.range(0) != 0);
  for (auto _ : state) {
    std::vector<float> out(static_cast<std::size_t>(kSize) * kSize);
    vector::scan_band(list, kRect, out);
    benchmark::DoNotOptimize(out.data());
  }
  set_pixels(state);
}

void BM_cairo(benchmark::State &state) {
  const auto pts = outline(state.range(0) != 0);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t *cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (const doc::Point p : pts)
      cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  set_pixels(state);
}

BENCHMARK(BM_ours_parallel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ours_one_band)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_one_band_alloc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
