// Which tiles the fill blend writes: wholly covered tiles of an opaque Normal colour share one
// tile, tiles the coverage leaves untouched keep their storage (shared with the earlier state),
// and the cases that must still go pixel by pixel do.

#include "edit_cmds/fill_blend.hpp"
#include "layer_cmds/fill_region.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using engine::edit_cmds::BlendParams;
using engine::edit_cmds::SolidSource;

constexpr color::PixelFormat kSharingRgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
constexpr color::PixelFormat kSharingMask8{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                           false};

// A 3 x 2 tile surface painted with a half-transparent grey, every tile stored.
raster::Surface painted_layer() {
  raster::Surface surface = raster::new_surface(kSharingRgba8);
  raster::fill_rect(surface, {0, 0, 768, 512}, std::vector<float>{0.4f, 0.4f, 0.4f, 0.5f});
  return surface;
}

const raster::Tile *tile_of(const raster::Surface &surface, std::int32_t tx, std::int32_t ty) {
  return raster::find_tile(surface, {tx, ty});
}

std::array<float, 4> rgba_at(const raster::Surface &surface, std::int32_t x, std::int32_t y) {
  std::array<float, 4> out{};
  raster::read_pixel_f32(surface, x, y, out);
  return out;
}

TEST(FillTileSharing, WhollyCoveredOpaqueTilesShareOneTileAndEdgesAreWritten) {
  raster::Surface layer = painted_layer();
  // Columns 0 and 1 whole, column 2 cut at x = 700.
  ASSERT_TRUE(engine::edit_cmds::blend_pixels_into_target(layer, {0, 0, 700, 512},
                                                          SolidSource{{1, 0, 0, 1}}, nullptr, {}));
  const raster::Tile *shared = tile_of(layer, 0, 0);
  for (auto [tx, ty] : {std::pair{1, 0}, {0, 1}, {1, 1}})
    EXPECT_EQ(tile_of(layer, tx, ty), shared) << tx << "," << ty;
  EXPECT_NE(tile_of(layer, 2, 0), shared);
  EXPECT_EQ(rgba_at(layer, 699, 10), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(rgba_at(layer, 700, 10)[3], 128 / 255.0f);
  EXPECT_EQ(rgba_at(layer, 300, 300), (std::array<float, 4>{1, 0, 0, 1}));
}

TEST(FillTileSharing, TilesTheMaskLeavesAloneKeepTheirStorage) {
  const raster::Surface before = painted_layer();
  raster::Surface mask = raster::new_surface(kSharingMask8);
  // Full coverage of tile (0, 0), half of one pixel in tile (1, 0), zeros stored over tile
  // (2, 0), nothing stored for the second tile row.
  raster::fill_rect(mask, {0, 0, 256, 256}, std::vector<float>{1});
  raster::fill_rect(mask, {300, 5, 301, 6}, std::vector<float>{0.5f});
  raster::fill_rect(mask, {512, 0, 768, 256}, std::vector<float>{0});
  raster::Surface layer = before;
  ASSERT_TRUE(engine::edit_cmds::blend_pixels_into_target(layer, {0, 0, 768, 512},
                                                          SolidSource{{0, 0, 1, 1}}, &mask, {}));
  EXPECT_NE(tile_of(layer, 0, 0), tile_of(before, 0, 0));
  EXPECT_NE(tile_of(layer, 1, 0), tile_of(before, 1, 0));
  for (auto [tx, ty] : {std::pair{2, 0}, {0, 1}, {1, 1}, {2, 1}})
    EXPECT_EQ(tile_of(layer, tx, ty), tile_of(before, tx, ty)) << tx << "," << ty;
  EXPECT_EQ(rgba_at(layer, 301, 5), rgba_at(before, 301, 5));
  EXPECT_GT(rgba_at(layer, 300, 5)[2], 0.4f);
}

TEST(FillTileSharing, FillsThatMustGoPixelByPixelShareNothing) {
  struct Case {
    const char *what;
    SolidSource colour;
    BlendParams params;
  };
  const Case cases[] = {
      {"preserve transparency on a layer with alpha", {{1, 0, 0, 1}}, {1, {}, true, false}},
      {"below full opacity", {{1, 0, 0, 1}}, {0.5f, {}, false, false}},
      {"a half-transparent colour", {{1, 0, 0, 0.5f}}, {}},
      {"a blend mode other than Normal", {{1, 0, 0, 1}}, {1, color::BlendMode::Multiply}},
  };
  for (const Case &c : cases) {
    raster::Surface layer = painted_layer();
    ASSERT_TRUE(engine::edit_cmds::blend_pixels_into_target(layer, {0, 0, 768, 512}, c.colour,
                                                            nullptr, c.params));
    std::set<const raster::Tile *> distinct;
    for (const auto &[key, tile] : layer.tiles)
      distinct.insert(tile.get());
    EXPECT_EQ(distinct.size(), 6u) << c.what;
  }
  raster::Surface kept = painted_layer();
  ASSERT_TRUE(engine::edit_cmds::blend_pixels_into_target(
      kept, {0, 0, 768, 512}, SolidSource{{1, 0, 0, 1}}, nullptr, {1, {}, true, false}));
  EXPECT_EQ(rgba_at(kept, 10, 10), (std::array<float, 4>{1, 0, 0, 128 / 255.0f}));
}

TEST(FillTileSharing, ZeroOpacityAndAnEmptyRectangleChangeNothing) {
  const raster::Surface before = painted_layer();
  for (const auto &[rect, opacity] :
       {std::pair{geom::IntRect{0, 0, 768, 512}, 0.0f}, {geom::IntRect{5, 5, 5, 9}, 1.0f}}) {
    raster::Surface layer = before;
    ASSERT_TRUE(engine::edit_cmds::blend_pixels_into_target(layer, rect, SolidSource{{1, 0, 0, 1}},
                                                            nullptr, {opacity}));
    EXPECT_EQ(layer.tiles, before.tiles);
  }
}

TEST(FillTileSharing, ARefusedWorkListLeavesTheTargetAsItWas) {
  const raster::Surface before = painted_layer();
  raster::Surface layer = before;
  const engine::FillMemoryGateScope refuse_lists([](engine::FillRequest request, std::uint64_t) {
    return request != engine::FillRequest::TileList;
  });
  EXPECT_THAT(engine::edit_cmds::blend_pixels_into_target(layer, {0, 0, 768, 512},
                                                          SolidSource{{1, 0, 0, 1}}, nullptr, {}),
              testing_support::HasErrorText("not enough memory for blending pixels (not enough "
                                            "memory for 48 bytes); the document was not changed"));
  EXPECT_EQ(layer.tiles, before.tiles);
}

} // namespace
