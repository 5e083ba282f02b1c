#include "vector/coverage.hpp"
#include "vector/mask_coverage.hpp"

#include "path_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using doc::FillRule;
using doc::Path;
using doc::SubpathOp;
using geom::IntRect;
using vector_test::path_of;
using vector_test::polygon;
using vector_test::square;

float at(const std::vector<float> &cov, const IntRect &r, int x, int y) {
  return cov[static_cast<std::size_t>((y - r.y0) * r.width() + (x - r.x0))];
}

double area(const std::vector<float> &cov) { return std::accumulate(cov.begin(), cov.end(), 0.0); }

TEST(Coverage, EmptyInputs) {
  const IntRect r{0, 0, 4, 3};
  EXPECT_EQ(vector::fill_edges_to_mask({}, r), std::vector<float>(12, 0.0f));
  vector::EdgeList inverted;
  inverted.inverted = true;
  EXPECT_EQ(vector::fill_edges_to_mask(inverted, r), std::vector<float>(12, 1.0f));
  EXPECT_TRUE(vector::path_coverage(path_of({square(0, 0, 9, 9)}), {5, 0, 5, 8}).empty());
}

TEST(Coverage, HalfPixelSquareEdges) {
  const IntRect r{8, 8, 23, 23};
  const auto cov = vector::path_coverage(path_of({square(10.5, 10.5, 20.5, 20.5)}), r);
  EXPECT_FLOAT_EQ(at(cov, r, 15, 15), 1.0f);
  EXPECT_FLOAT_EQ(at(cov, r, 10, 15), 0.5f);
  EXPECT_FLOAT_EQ(at(cov, r, 20, 15), 0.5f);
  EXPECT_FLOAT_EQ(at(cov, r, 15, 10), 0.5f);
  EXPECT_FLOAT_EQ(at(cov, r, 10, 10), 0.25f);
  EXPECT_FLOAT_EQ(at(cov, r, 20, 20), 0.25f);
  EXPECT_FLOAT_EQ(at(cov, r, 9, 15), 0.0f);
  EXPECT_NEAR(area(cov), 100.0, 1e-4);
}

TEST(Coverage, WindingDirectionDoesNotMatter) {
  const IntRect r{0, 0, 12, 12};
  const auto cw = vector::path_coverage(path_of({square(1.3, 1.7, 9.2, 10.1)}), r);
  const auto ccw = vector::path_coverage(
      path_of({polygon({{1.3, 1.7}, {1.3, 10.1}, {9.2, 10.1}, {9.2, 1.7}})}), r);
  EXPECT_EQ(cw, ccw);
  EXPECT_NEAR(area(cw), 7.9 * 8.4, 1e-4);
}

struct OpCase {
  const char *name;
  Path path;
  float left, overlap, right; // samples at x = 2, 6, 10 on row 5
};

void PrintTo(const OpCase &c, std::ostream *os) { *os << c.name; }

class SubpathOps : public testing::TestWithParam<OpCase> {};

// Two squares [0, 8) and [4, 12) across rows 0..10: left part, overlap and right part.
TEST_P(SubpathOps, FoldOverGroups) {
  const OpCase &c = GetParam();
  const IntRect r{0, 0, 12, 10};
  const auto cov = vector::path_coverage(c.path, r);
  EXPECT_FLOAT_EQ(at(cov, r, 2, 5), c.left);
  EXPECT_FLOAT_EQ(at(cov, r, 6, 5), c.overlap);
  EXPECT_FLOAT_EQ(at(cov, r, 10, 5), c.right);
}

Path two(SubpathOp second, FillRule rule = FillRule::NonZero, SubpathOp first = SubpathOp::Combine,
         bool inverted = false) {
  return path_of({square(0, 0, 8, 10, first), square(4, 0, 12, 10, second)}, rule, inverted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubpathOps,
    testing::Values(OpCase{"join_nonzero", two(SubpathOp::Join), 1, 1, 1},
                    OpCase{"join_evenodd", two(SubpathOp::Join, FillRule::EvenOdd), 1, 0, 1},
                    OpCase{"combine_evenodd", two(SubpathOp::Combine, FillRule::EvenOdd), 1, 1, 1},
                    OpCase{"subtract", two(SubpathOp::Subtract), 1, 0, 0},
                    OpCase{"intersect", two(SubpathOp::Intersect), 0, 1, 0},
                    OpCase{"exclude", two(SubpathOp::Exclude), 1, 0, 1},
                    OpCase{"first_subtract_is_combine",
                           two(SubpathOp::Combine, FillRule::NonZero, SubpathOp::Subtract), 1, 1,
                           1},
                    OpCase{"inverted_subtract",
                           two(SubpathOp::Subtract, FillRule::NonZero, SubpathOp::Combine, true), 0,
                           1, 1}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(Coverage, EdgesLeftOfRectStillCount) {
  const Path path = path_of({square(-20, 0, 3.5, 4)});
  const IntRect r{0, 0, 6, 4};
  const auto cov = vector::path_coverage(path, r);
  EXPECT_FLOAT_EQ(at(cov, r, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(at(cov, r, 3, 1), 0.5f);
  EXPECT_FLOAT_EQ(at(cov, r, 4, 1), 0.0f);
  // A slanted edge left of the rect: its area still reaches column 0.
  const auto tri =
      vector::path_coverage(path_of({polygon({{-4, 0}, {2, 4}, {-4, 4}})}), {0, 0, 4, 4});
  EXPECT_NEAR(area(tri), 0.5 * 2 * (4.0 / 6 * 2), 1e-5);
}

TEST(Coverage, BowTieCrossingInsideOneRow) {
  // Edges cross at (5, 0.5): two triangles of area 2.5 each in row 0 across ten columns.
  const Path tie = path_of({polygon({{0, 0}, {10, 1}, {10, 0}, {0, 1}})});
  const auto cov = vector::path_coverage(tie, {0, 0, 10, 1});
  EXPECT_NEAR(area(cov), 5.0, 1e-5);
  for (int x = 0; x < 10; ++x) {
    // Column x: distance d of its centre from the crossing; exact area is 0.5 - (d^2 - 1/4) / 10
    // when the crossing lies outside the column, which it never does at half-integers here.
    const double lo = std::abs(x - 5.0), hi = std::abs(x + 1 - 5.0);
    const double a = x < 5 ? (lo * lo - hi * hi) / 10 : (hi * hi - lo * lo) / 10;
    EXPECT_NEAR(cov[static_cast<std::size_t>(x)], a, 1e-5) << x;
  }
}

TEST(Coverage, ParallelBandsMatchOneBand) {
  doc::Subpath star;
  for (int i = 0; i < 11; ++i) {
    const double a = i * 4 * 3.14159265358979 / 11, r = i % 2 ? 150 : 290;
    star.knots.push_back(vector_test::corner(300 + r * std::cos(a), 300 + r * std::sin(a)));
  }
  star.closed = true;
  const auto list = vector::path_edge_list(path_of({star}, FillRule::EvenOdd), 0.01);
  const IntRect r{-3, 7, 607, 601};
  std::vector<float> serial(static_cast<std::size_t>(r.width() * r.height()));
  vector::scan_band(list, r, serial);
  EXPECT_EQ(vector::fill_edges_to_mask(list, r), serial);
}

TEST(Coverage, TinyValuesAreZeroAndBadPointsAreSkipped) {
  const double nan = std::nan("");
  // A sliver of area 1e-7 per pixel, and a polygon with a NaN vertex that must not poison it.
  const auto sliver = vector::path_coverage(path_of({square(0, 0, 4, 1e-7)}), {0, 0, 4, 1});
  EXPECT_EQ(sliver, std::vector<float>(4, 0.0f));
  const auto cov = vector::path_coverage(
      path_of({polygon({{0, 0}, {4, 0}, {nan, 2}, {4, 4}, {0, 4}})}), {0, 0, 4, 4});
  for (const float v : cov)
    EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST(Coverage, HugeCoordinatesAreClamped) {
  const auto cov = vector::path_coverage(
      path_of({polygon({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}})}),
      {-2, -2, 2, 2});
  EXPECT_EQ(cov, std::vector<float>(16, 1.0f));
}

TEST(VectorMask, EnabledDensityAndEmptyPaths) {
  const IntRect r{0, 0, 4, 1};
  doc::VectorMask mask;
  mask.path = path_of({square(0, -1, 2, 2)});
  mask.density = 0.25f;
  EXPECT_EQ(vector::vector_mask_coverage(mask, r), (std::vector<float>{1, 1, 0.75f, 0.75f}));
  mask.enabled = false;
  EXPECT_EQ(vector::vector_mask_coverage(mask, r), std::vector<float>(4, 1.0f));
  mask = {};
  mask.path.subpaths.resize(2);
  EXPECT_EQ(vector::vector_mask_coverage(mask, r), std::vector<float>(4, 1.0f));
  mask.path.inverted = true;
  EXPECT_EQ(vector::vector_mask_coverage(mask, r), std::vector<float>(4, 0.0f));
  mask.path = path_of({square(0, -1, 2, 2)}, FillRule::NonZero, true);
  EXPECT_EQ(vector::vector_mask_plan_coverage_serial(vector::vector_mask_plan(mask), r),
            (std::vector<float>{0, 0, 1, 1}));
}

} // namespace
