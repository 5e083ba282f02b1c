#include "geom/affine.hpp"
#include "geom/rect.hpp"

#include <gtest/gtest.h>

namespace {

using geom::Affine;
using geom::IntRect;

TEST(IntRectUnion, EmptyOperandsYieldTheOther) {
  struct Case {
    IntRect a, b, want;
  };
  const Case cases[] = {
      {{0, 0, 0, 10}, {5, 5, 6, 6}, {5, 5, 6, 6}},
      {{5, 5, 6, 6}, {3, 3, 3, 3}, {5, 5, 6, 6}},
      {{1, 1, 1, 1}, {9, 9, 2, 2}, {9, 9, 2, 2}}, // both empty: the second, unchanged
      {{0, 0, 2, 2}, {-3, 1, 1, 5}, {-3, 0, 2, 5}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(geom::int_rect_union(c.a, c.b), c.want);
}

TEST(AffineThen, AppliesFirstThenSecond) {
  const Affine move = Affine::translate(10, 0);
  const Affine twice = Affine::scale(2, 2);
  EXPECT_EQ(geom::affine_then(move, twice).apply({1, 1}), (geom::Point{22, 2}));
  EXPECT_EQ(geom::affine_then(twice, move).apply({1, 1}), (geom::Point{12, 2}));
}

} // namespace
