#include "vector/shape_limits.hpp"

#include "path_builders.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using doc::Path;
using doc::ShapeStroke;
using testing_support::HasErrorText;
using testing_support::HasValue;
using vector_test::corner;
using vector_test::path_of;
using vector_test::square;

Path knots_in_one_subpath(std::size_t n) {
  doc::Subpath sub;
  sub.closed = true;
  for (std::size_t i = 0; i < n; ++i)
    sub.knots.push_back(corner(double(i % 100), double(i / 100)));
  return path_of({sub});
}

TEST(ShapeLimits, KnotAndSubpathCounts) {
  EXPECT_THAT(vector::validate_shape_path(knots_in_one_subpath(4096), std::nullopt), HasValue());
  EXPECT_THAT(vector::validate_shape_path(knots_in_one_subpath(4097), std::nullopt),
              HasErrorText("shape path exceeds 4096 knots/subpaths"));
  Path empties;
  empties.subpaths.resize(4097);
  EXPECT_THAT(vector::validate_shape_path(empties, std::nullopt),
              HasErrorText("shape path exceeds 4096 knots/subpaths"));
}

TEST(ShapeLimits, Coordinates) {
  const std::string message = "shape coordinates must be finite and within ±1000000 px";
  EXPECT_THAT(vector::validate_shape_path(path_of({square(-1e6, 0, 1e6, 1e6)}), std::nullopt),
              HasValue());
  for (const double bad : {1000000.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
    Path p = path_of({square(0, 0, 10, 10)});
    p.subpaths[0].knots[2].out_ctrl.y = bad;
    EXPECT_THAT(vector::validate_shape_path(p, std::nullopt), HasErrorText(message)) << bad;
  }
}

TEST(ShapeLimits, TessellationEstimate) {
  // Straight segments count one point each plus one per subpath: 25,000 squares of 4 segments
  // would be 125,000 points, but only 1,000 squares fit the knot limit: 5,000 points, fine.
  Path squares;
  for (int i = 0; i < 1000; ++i)
    squares.subpaths.push_back(square(i, 0, i + 1, 1));
  EXPECT_THAT(vector::validate_shape_path(squares, std::nullopt), HasValue());
  // Eight wild curves of about 15,000 chords each at 0.01 px.
  doc::Subpath wild;
  wild.closed = true;
  for (int i = 0; i < 8; ++i)
    wild.knots.push_back({{i * 10.0, 0}, {-1e6, 1e6}, {1e6, 1e6}, false});
  EXPECT_THAT(vector::validate_shape_path(path_of({wild}), std::nullopt),
              HasErrorText("shape tessellation exceeds 100000 points"));
}

TEST(ShapeLimits, StrokeChecksAndDashBudget) {
  const Path box = path_of({square(0, 0, 100, 100)});
  ShapeStroke stroke;
  EXPECT_THAT(vector::validate_shape_path(box, stroke), HasValue());
  stroke.opacity = 2;
  EXPECT_THAT(vector::validate_shape_path(box, stroke),
              HasErrorText("stroke opacity must be between 0 and 100%"));
  stroke = {};
  stroke.dashes = {0, 0};
  EXPECT_THAT(vector::validate_shape_path(box, stroke),
              HasErrorText("dash pattern total must be at least 0.01 widths"));
  stroke.dashes = {-0.0f, 1};
  EXPECT_THAT(vector::validate_shape_path(box, stroke), HasValue());

  // A perimeter of 4000 px at width 1 with dashes of 0.01 widths: 400,000 steps.
  const Path long_box = path_of({square(0, 0, 1000, 1000)});
  stroke.dashes = {0.01f};
  EXPECT_THAT(vector::validate_shape_path(long_box, stroke),
              HasErrorText("dash pattern is too dense for this path (100000 step budget)"));
  stroke.width = 0; // no stroke drawn: no dash steps
  EXPECT_THAT(vector::validate_shape_path(long_box, stroke), HasValue());
}

} // namespace
