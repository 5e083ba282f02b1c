/*
 * Checks the validation helpers around filter execution: size and containment limits for rects,
 * the match between tile results and their rects, and reading the rect that covers two inputs.
 */
#include "algo/executor_checks.hpp"
#include "algo/filter_executor.hpp"

#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The side limit is inclusive: 300000 passes and 300001 fails. An empty rect counts as contained,
// yet the last case still fails because the outer rect is itself out of range.
TEST(ExecutorChecks, RectLimits) {
  EXPECT_FALSE(algo::rect_out_of_range({0, 0, 300000, 10}));
  EXPECT_TRUE(algo::rect_out_of_range({0, 0, 300001, 10}));
  EXPECT_TRUE(algo::rect_out_of_range({-1000001, 0, 0, 1}));
  EXPECT_FALSE(algo::rect_out_of_range({5, 5, 5, 5}));
  EXPECT_FALSE(algo::rect_not_within({10, 10, 20, 20}, {0, 0, 100, 100}));
  EXPECT_TRUE(algo::rect_not_within({90, 90, 110, 110}, {0, 0, 100, 100}));
  EXPECT_TRUE(algo::rect_not_within({200, 200, 210, 210}, {0, 0, 100, 100}));
  EXPECT_FALSE(algo::rect_not_within({}, {0, 0, 100, 100}));
  EXPECT_TRUE(algo::rect_not_within({}, {0, 0, 300001, 1}));
}

// The result is the index of the first piece whose data length is wrong, or the number of pieces
// if they fit. RGB with the flag set needs 4 floats per pixel: 2 pixels match 8 floats, but 1
// pixel with 3 does not. The value 1 thus means a mismatch in one call and success in the next.
TEST(ExecutorChecks, TileResultsAndUnionReads) {
  EXPECT_EQ(algo::tile_results_mismatch({}, false, color::ColorMode::Rgb), 0u);
  const std::vector<algo::FilterPiece> pieces{{{0, 0, 2, 1}, std::vector<float>(8)},
                                              {{0, 0, 1, 1}, std::vector<float>(3)},
                                              {{5, 5, 5, 9}, {}}};
  EXPECT_EQ(algo::tile_results_mismatch(pieces, true, color::ColorMode::Rgb), 1u);
  EXPECT_EQ(algo::tile_results_mismatch(std::span(pieces).first(1), true, color::ColorMode::Rgb),
            1u);
  raster::Surface s =
      raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::F32, false});
  raster::write_rect_f32(s, {0, 0, 3, 1}, std::vector<float>{1, 2, 3});
  // An empty rect must not take part in the union, or its zero corner would stretch the result
  // back to x = 0.
  const algo::FloatImage b_only = algo::read_union(s, {}, {1, 0, 3, 1});
  EXPECT_EQ(b_only.rect, (geom::IntRect{1, 0, 3, 1}));
  EXPECT_THAT(b_only.data, ::testing::ElementsAre(2, 3));
  EXPECT_EQ(algo::read_union(s, {0, 0, 1, 1}, {2, 2, 3, 3}).rect, (geom::IntRect{0, 0, 3, 3}));
}

} // namespace
