// Coverage compared with cairo's rasteriser as an independent peer. cairo stores coverage in 8
// bits and samples each pixel on a grid of sub-rows, so it can differ from exact area by a few
// levels of 1/255 on ordinary edges; the tolerance below allows that and nothing more.

#include "vector/coverage.hpp"

#include "cairo_peer.hpp"
#include "path_builders.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using doc::FillRule;
using doc::Path;
using geom::IntRect;

std::vector<float> cairo_coverage(const Path &path, const IntRect &r) {
  return vector_test::cairo_render(path, r, true, [&](cairo_t *cr) {
    cairo_set_fill_rule(cr, path.fill_rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  });
}

doc::Subpath circle(double cx, double cy, double r) {
  const double k = 0.5522847498307935 * r;
  return {true,
          {{{cx, cy - r}, {cx - k, cy - r}, {cx + k, cy - r}, true},
           {{cx + r, cy}, {cx + r, cy - k}, {cx + r, cy + k}, true},
           {{cx, cy + r}, {cx + k, cy + r}, {cx - k, cy + r}, true},
           {{cx - r, cy}, {cx - r, cy + k}, {cx - r, cy - k}, true}},
          doc::SubpathOp::Combine};
}

doc::Subpath star(double cx, double cy, double r, int points, int step) {
  doc::Subpath s;
  s.closed = true;
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i * step / points + 0.1;
    s.knots.push_back(vector_test::corner(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  return s;
}

// One group with the subpath before it, as cairo fills all subpaths of a path together.
doc::Subpath joined(doc::Subpath s) {
  s.op = doc::SubpathOp::Join;
  return s;
}

struct PeerCase {
  std::string name;
  Path path;
  IntRect rect;
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << c.name; }

// cairo's default rasteriser is exact across a row but samples each pixel on 15 sub-rows, so a
// pixel crossed by an edge can be off by up to one sub-row (1/15) of coverage, plus 8-bit
// rounding (1/510). Our coverage is exact area (checked against closed forms elsewhere), so
// any larger difference is a fault of ours.

class CairoPeer : public testing::TestWithParam<PeerCase> {};

TEST_P(CairoPeer, CoverageAgrees) {
  const PeerCase &c = GetParam();
  const auto ours = vector::path_coverage(c.path, c.rect);
  const auto theirs = cairo_coverage(c.path, c.rect);
  ASSERT_EQ(ours.size(), theirs.size());
  double worst = 0, sum_ours = 0, sum_theirs = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    worst = std::max(worst, double(std::abs(ours[i] - theirs[i])));
    sum_ours += ours[i];
    sum_theirs += theirs[i];
  }
  std::printf("[ cairo    ] %-22s largest coverage difference %.4f, area %.2f vs %.2f\n",
              c.name.c_str(), worst, sum_ours, sum_theirs);
  EXPECT_LE(worst, vector_test::kCairoTolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CairoPeer,
    testing::Values(
        PeerCase{"circle", vector_test::path_of({circle(32.3, 30.7, 25.1)}), {0, 0, 64, 64}},
        PeerCase{"tiny_circle", vector_test::path_of({circle(3.4, 3.6, 0.8)}), {0, 0, 8, 8}},
        PeerCase{"star_nonzero", vector_test::path_of({star(40, 40, 35, 7, 3)}), {0, 0, 80, 80}},
        PeerCase{"star_evenodd",
                 vector_test::path_of({star(40, 40, 35, 7, 3)}, FillRule::EvenOdd),
                 {0, 0, 80, 80}},
        PeerCase{"rings_evenodd",
                 vector_test::path_of({circle(30, 30, 25), joined(circle(30, 30, 12.5)),
                                       joined(circle(36, 31, 5))},
                                      FillRule::EvenOdd),
                 {0, 0, 64, 64}},
        PeerCase{"bow_tie",
                 vector_test::path_of({vector_test::polygon({{2, 2}, {60, 9}, {60, 2}, {2, 9}})}),
                 {0, 0, 64, 12}},
        PeerCase{"sliver",
                 vector_test::path_of({vector_test::polygon({{0.2, 5}, {63.7, 5.3}, {0.2, 5.1}})}),
                 {0, 0, 64, 10}},
        PeerCase{"huge_square",
                 vector_test::path_of({vector_test::square(-1e6, -1e6, 20.25, 1e6)}),
                 {0, 0, 32, 8}},
        // cairo's rasteriser loses slanted edges beyond about 2^15 px, so the slanted case stays
        // below that; our clamping of far larger coordinates is tested on its own.
        PeerCase{
            "huge_slope",
            vector_test::path_of({vector_test::polygon({{-3e4, -3e4}, {3e4, 3e4}, {-3e4, 3e4}})}),
            {-16, -16, 16, 16}}),
    [](const auto &param_info) { return param_info.param.name; });

} // namespace
