// Stroke coverage compared with cairo's stroker on solid strokes. Round joins and caps are
// polygons on both sides, and cairo samples 15 sub-rows per pixel (see the fill comparison),
// so the tolerance is the fill's one sub-row plus rounding.

#include "vector/coverage.hpp"
#include "vector/stroke.hpp"

#include "cairo_peer.hpp"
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

std::vector<float> cairo_stroke(const doc::Path &path, const vector::StrokeParams &p,
                                const IntRect &r) {
  return vector_test::cairo_render(path, r, false, [&](cairo_t *cr) {
    cairo_set_line_width(cr, p.width);
    cairo_set_miter_limit(cr, p.miter_limit);
    cairo_set_line_cap(cr, p.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : p.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, p.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : p.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
  });
}

struct StrokeCase {
  std::string name;
  doc::Path path;
  double width;
  LineCap cap;
  LineJoin join;
  double miter_limit;
  double tolerance = vector_test::kCairoTolerance;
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
  const double worst = vector_test::largest_difference(ours, theirs);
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
