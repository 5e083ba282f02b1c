// The stroke tile buffer: coverage builds toward a dab's opacity and never beyond, tile keys
// below zero, draining and the changed region.

#include "paint/stroke_tiles.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Small masks are accumulated into a StrokeTiles and the coverage, the dirty keys and the bounds
// are read back. Coverage and bounds last for the whole stroke, whereas take_dirty_tiles and
// stroke_bounds hand out what changed and then forget it. For that reason the order of reads
// matters in these tests, and a second read comes back empty.
TEST(StrokeTiles, CoverageBuildsTowardTheOpacityAndStops) {
  paint::StrokeTiles tiles;
  const geom::IntRect px{5, 5, 6, 6};
  const std::vector<float> full{1.0f};
  for (int i = 0; i < 10; ++i)
    paint::accumulate_mask(tiles, px, full, 0.5f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 5, 5), 0.5f);
  // A dab with a lower opacity than the coverage already there must not pull it down.
  paint::accumulate_mask(tiles, px, full, 0.3f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 5, 5), 0.5f);
  const std::vector<float> half{0.5f};
  paint::accumulate_mask(tiles, {9, 9, 10, 10}, half, 1.0f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 9, 9), 0.5f);
  // Each dab closes a share of the gap to the opacity: 0.5 + 0.5 * (1 - 0.5) = 0.75.
  paint::accumulate_mask(tiles, {9, 9, 10, 10}, half, 1.0f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 9, 9), 0.75f);
}

TEST(StrokeTiles, AnEmptyMaskMakesNoTileButWidensTheBounds) {
  paint::StrokeTiles tiles;
  const std::vector<float> zeros(4, 0.0f);
  paint::accumulate_mask(tiles, {100, 100, 102, 102}, zeros, 1);
  EXPECT_TRUE(tiles.tiles.empty());
  EXPECT_TRUE(tiles.dirty.empty());
  // Bounds follow the rectangle passed in, not the coverage found in it.
  EXPECT_EQ(tiles.bounds, (geom::IntRect{100, 100, 102, 102}));
}

TEST(StrokeTiles, NegativeCoordinatesFallInNegativeTilesAndDrainSorted) {
  paint::StrokeTiles tiles;
  const std::vector<float> ones(4, 1.0f);
  // Four pixels around the origin, each in a different tile.
  paint::accumulate_mask(tiles, {-1, -1, 1, 1}, ones, 1);
  const std::vector<paint::StrokeTileKey> keys = paint::take_dirty_tiles(tiles);
  const std::vector<paint::StrokeTileKey> expected{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
  EXPECT_EQ(keys, expected);
  // Tiles are 64 by 64, so pixel (-1, -1) is the last sample of tile (-1, -1): 63 * 64 + 63 =
  // 4095. Rounding towards zero would have put it in tile (0, 0).
  EXPECT_FLOAT_EQ(tiles.tiles.at(paint::pack_key({-1, -1})).coverage[4095], 1);
  EXPECT_TRUE(paint::take_dirty_tiles(tiles).empty());
}

TEST(StrokeTiles, ChangedRegionIsReportedOnce) {
  paint::StrokeTiles tiles;
  const std::vector<float> ones(100, 1.0f);
  paint::accumulate_mask(tiles, {10, 10, 20, 20}, ones, 1);
  EXPECT_EQ(paint::stroke_bounds(tiles), (geom::IntRect{10, 10, 20, 20}));
  EXPECT_EQ(paint::stroke_bounds(tiles), geom::IntRect{});
  paint::mark_dirty_tiles(tiles, {0, 0, 200, 200});
  // Marking a larger area reports only the part the stroke has painted, not the 200 by 200 asked
  // for.
  EXPECT_EQ(paint::stroke_bounds(tiles), (geom::IntRect{10, 10, 20, 20}));
}

TEST(StrokeTiles, WetValuesHalveTheCoverageInsideAWetStroke) {
  paint::StrokeTiles tiles;
  const std::vector<float> ones(3, 1.0f);
  paint::accumulate_mask(tiles, {0, 0, 3, 1}, ones, 0.8f, {}, std::vector<float>{0.6f, 0.5f, 0});
  // Wet values of 0.6 and 0.5 both turn 0.8 into 0.4, so going above 0.5 takes nothing more away.
  // A value of 0 leaves the full 0.8.
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 0, 0), 0.4f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 1, 0), 0.4f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 2, 0), 0.8f);
  // A later dab's smaller wet value leaves the larger one.
  paint::accumulate_mask(tiles, {0, 0, 1, 1}, std::vector<float>{1}, 0.8f, {},
                         std::vector<float>{0.1f});
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(tiles, 0, 0), 0.4f);
}

TEST(StrokeTiles, MergeKeepsTheStrongerCoverage) {
  paint::StrokeTiles a, b;
  paint::accumulate_mask(a, {0, 0, 2, 1}, std::vector<float>{0.8f, 0.2f}, 1);
  paint::accumulate_mask(b, {0, 0, 2, 1}, std::vector<float>{0.3f, 0.6f}, 1);
  paint::accumulate_mask(b, {200, 0, 201, 1}, std::vector<float>{1.0f}, 1);
  // Clears the marks left by painting, so that the count at the end shows only what the merge
  // marked.
  a.dirty.clear();
  paint::merge_stroke_tiles(a, b);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(a, 0, 0), 0.8f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(a, 1, 0), 0.6f);
  EXPECT_FLOAT_EQ(paint::stroke_coverage_at(a, 200, 0), 1.0f);
  // The bounds become the union of both strokes.
  EXPECT_EQ(a.bounds, (geom::IntRect{0, 0, 201, 1}));
  // One tile holds x = 0 and 1, the other x = 200.
  EXPECT_EQ(a.dirty.size(), 2u);
}

} // namespace
