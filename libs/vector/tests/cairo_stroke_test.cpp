// Stroke coverage compared with cairo's stroker on solid strokes. Round joins and caps are
// polygons on both sides, and cairo samples 15 sub-rows per pixel (see the fill comparison),
// so the tolerance is the fill's one sub-row plus rounding.

#include "vector/coverage.hpp"
#include "vector/stroke.hpp"

#include "path_builders.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using doc::LineCap;
using doc::LineJoin;
using geom::IntRect;

constexpr double kTolerance = 1.0 / 15 + 1.0 / 510;

std::vector<float> cairo_stroke(const doc::Path &path, const vector::StrokeParams &p,
                                const IntRect &r) {
  const int w = static_cast<int>(r.width()), h = static_cast<int>(r.height());
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_set_tolerance(cr, 0.01);
  cairo_translate(cr, -r.x0, -r.y0);
  for (const doc::Subpath &sub : path.subpaths) {
    const auto segs = doc::subpath_segments(sub);
    if (segs.empty())
      continue;
    cairo_move_to(cr, segs[0].p0.x, segs[0].p0.y);
    for (const doc::Segment &s : segs)
      cairo_curve_to(cr, s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y);
    if (sub.closed)
      cairo_close_path(cr);
  }
  cairo_set_line_width(cr, p.width);
  cairo_set_miter_limit(cr, p.miter_limit);
  cairo_set_line_cap(cr, p.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : p.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, p.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : p.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
  cairo_surface_flush(surface);
  std::vector<float> out(static_cast<std::size_t>(w * h));
  const unsigned char *data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(y * w + x)] = data[y * stride + x] / 255.0f;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

struct StrokeCase {
  std::string name;
  doc::Path path;
  double width;
  LineCap cap;
  LineJoin join;
  double miter_limit;
  double tolerance = kTolerance;
};

// Curves are outlined from their flattened chords (at up to 0.04 px for these widths), and a
// cap follows the first or last chord, which leans from the true tangent by half a chord's
// turn; cairo offsets the curve itself. That moves edges near curve ends by up to about 0.2 px.
constexpr double kCurveTolerance = 0.15;

void PrintTo(const StrokeCase &c, std::ostream *os) { *os << c.name; }

class CairoStrokePeer : public testing::TestWithParam<StrokeCase> {};

TEST_P(CairoStrokePeer, CoverageAgrees) {
  const StrokeCase &c = GetParam();
  vector::StrokeParams p;
  p.width = c.width;
  p.cap = c.cap;
  p.join = c.join;
  p.miter_limit = c.miter_limit;
  const IntRect r{0, 0, 64, 64};
  const auto ours = vector::fill_edges_to_mask(vector::stroke_to_edges(c.path, p, 0.01), r);
  const auto theirs = cairo_stroke(c.path, p, r);
  double worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i)
    worst = std::max(worst, double(std::abs(ours[i] - theirs[i])));
  std::printf("[ cairo    ] %-22s largest stroke coverage difference %.4f\n", c.name.c_str(),
              worst);
  EXPECT_LE(worst, c.tolerance) << c.name;
}

doc::Path zigzag(bool closed) {
  return vector_test::path_of(
      {vector_test::polygon({{8, 50}, {20, 10}, {32, 50}, {44, 12}, {56, 40}}, closed)});
}

doc::Path arc() {
  doc::Subpath s;
  s.knots = {{{8, 56}, {8, 56}, {8, 8}, false}, {{56, 56}, {56, 8}, {56, 56}, false}};
  return vector_test::path_of({s});
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, CairoStrokePeer,
    testing::Values(
        StrokeCase{"miter_butt", zigzag(false), 5, LineCap::Butt, LineJoin::Miter, 10},
        StrokeCase{"miter_limited", zigzag(false), 5, LineCap::Square, LineJoin::Miter, 2},
        StrokeCase{"bevel_closed", zigzag(true), 4, LineCap::Butt, LineJoin::Bevel, 4},
        StrokeCase{"round_round", zigzag(false), 6, LineCap::Round, LineJoin::Round, 4},
        StrokeCase{"curve", arc(), 7.5, LineCap::Butt, LineJoin::Miter, 4, kCurveTolerance},
        StrokeCase{"thin_curve", arc(), 0.6, LineCap::Round, LineJoin::Round, 4, kCurveTolerance}),
    [](const auto &param_info) { return param_info.param.name; });

} // namespace
