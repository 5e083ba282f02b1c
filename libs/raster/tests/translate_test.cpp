/*
 * Checks raster::translate_surface, which moves the part of a surface inside given source bounds
 * by a pixel offset and returns a new surface. Offsets that are multiples of the 256-pixel tile
 * size only change keys and share the source tiles, while other offsets assemble tiles from their
 * pixels. The tests build small surfaces, move them, and look at the keys, the tile pointers and
 * the pixels. Together they hold the result to storing no tile of pure default pixels on the
 * assembling path, and to sharing one tile across uniform areas.
 */
#include "raster/translate.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "test_formats.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using geom::IntRect;
using raster::Surface;
using raster::TileKey;

using raster_test::kRgba8;
// In 8-bit storage this is exactly 51, 102, 153, 255, the bytes that a later test spells out.
constexpr std::array<float, 4> kColour{0.2f, 0.4f, 0.6f, 1.0f};

// Keeps the order of the tile map, and the tests compare whole lists, so expected keys must be
// given by tx first and then by ty.
std::vector<TileKey> keys_of(const Surface &s) {
  std::vector<TileKey> keys;
  for (const auto &[k, t] : s.tiles)
    keys.push_back(k);
  return keys;
}

// Nine tiles (0,0)..(2,2) filled with one colour.
Surface nine_solid_tiles(std::span<const float> default_value) {
  Surface s = raster::new_surface_filled(kRgba8, default_value);
  raster::fill_rect(s, {0, 0, 768, 768}, kColour);
  return s;
}

TEST(Translate, WholeTileOffsetsReKeyAndShare) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 3, 3, kColour);
  raster::write_pixel_f32(s, -300, 700, kColour);
  // Column -300 lies in tile column -2, as tile indices round down. The offset adds (1,-2) to each
  // key, so (0,0) becomes (1,-2) and (-2,2) becomes (-1,0).
  const Surface moved = raster::translate_surface(s, 256, -512, raster::content_bounds(s));
  EXPECT_EQ(keys_of(moved), (std::vector<TileKey>{{-1, 0}, {1, -2}}));
  EXPECT_EQ(moved.tiles.at({1, -2}).get(), s.tiles.at({0, 0}).get());
  EXPECT_EQ(moved.tiles.at({-1, 0}).get(), s.tiles.at({-2, 2}).get());
  EXPECT_EQ(moved.default_pixel, s.default_pixel);
}

TEST(Translate, ZeroOffsetDropsTilesOutsideBounds) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 3, 3, kColour);
  raster::tile_at(s, 4, 4); // default pixels only, outside the content bounds
  // An offset of zero still applies the bounds: they cover pixel (3,3) alone, so the tile at (4,4)
  // is left out.
  const Surface moved = raster::translate_surface(s, 0, 0, raster::content_bounds(s));
  EXPECT_EQ(keys_of(moved), (std::vector<TileKey>{{0, 0}}));
  EXPECT_EQ(moved.tiles.at({0, 0}).get(), s.tiles.at({0, 0}).get());
}

TEST(Translate, OnePixelAcrossATileEdge) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 255, 0, kColour);
  const Surface moved = raster::translate_surface(s, 1, 0, {255, 0, 256, 1});
  // Column 255 is the last of tile 0 and lands on column 256, the first of tile 1. Key (0,0) must
  // not appear, as only default pixels would remain there.
  EXPECT_EQ(keys_of(moved), (std::vector<TileKey>{{1, 0}}));
  std::array<float, 4> px{};
  raster::read_pixel_f32(moved, 256, 0, px);
  EXPECT_NEAR(px[1], 0.4f, 1e-6);
  EXPECT_EQ(raster::content_bounds(moved), (IntRect{256, 0, 257, 1}));
}

TEST(Translate, UniformAreasShareARepresentative) {
  const Surface s = nine_solid_tiles(std::array<float, 4>{0, 0, 0, 0});
  // The colour moves to columns 100 to 867. Tile columns 0 and 3 are then part colour and part
  // default, while columns 1 and 2 are all colour although their pixels come from two source tiles
  // each.
  const Surface moved = raster::translate_surface(s, 100, 0, {0, 0, 768, 768});
  std::vector<TileKey> expected;
  for (int tx = 0; tx <= 3; ++tx)
    for (int ty = 0; ty <= 2; ++ty)
      expected.push_back({tx, ty});
  EXPECT_EQ(keys_of(moved), expected);
  std::set<const raster::Tile *> inner;
  for (int tx = 1; tx <= 2; ++tx)
    for (int ty = 0; ty <= 2; ++ty)
      inner.insert(moved.tiles.at({tx, ty}).get());
  // A single pointer for all six inner keys, equal to a source tile, shows that uniform tiles are
  // shared and not built anew.
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_EQ(*inner.begin(), s.tiles.at({0, 0}).get());
  EXPECT_EQ(raster::content_bounds(moved), (IntRect{100, 0, 868, 768}));
  // Assembled edge tiles: default left of column 100, colour from there on.
  const auto row = raster::read_rect_bytes(moved, {98, 5, 102, 6});
  EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 51, 102, 153, 255, 51, 102, 153,
                                            255}));
  EXPECT_EQ(raster::read_rect_f32(moved, {0, 0, 868, 768}),
            raster::read_rect_f32(s, {-100, 0, 768, 768}));
}

TEST(Translate, UniformDefaultAreasStoreNothing) {
  const Surface s = nine_solid_tiles(kColour);
  // The moved colour equals the default pixel, so there is no difference to store, not even in the
  // edge tiles.
  const Surface moved = raster::translate_surface(s, 100, 0, {0, 0, 768, 768});
  EXPECT_TRUE(moved.tiles.empty());
}

TEST(Translate, NoTilesOrEmptyBoundsGiveNoTiles) {
  const Surface empty = raster::new_surface_filled(kRgba8, kColour);
  // Takes in no offset, an unaligned one and a whole-tile one, so both ways of moving are tried on
  // a surface without tiles.
  for (auto [dx, dy] : {std::pair{0, 0}, {7, -3}, {512, 256}}) {
    const Surface moved = raster::translate_surface(empty, dx, dy, {0, 0, 100, 100});
    EXPECT_TRUE(moved.tiles.empty());
    EXPECT_EQ(moved.default_pixel, empty.default_pixel);
  }
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 3, 3, kColour);
  EXPECT_TRUE(raster::translate_surface(s, 5, 5, {}).tiles.empty());
  EXPECT_TRUE(raster::translate_surface(s, 256, 0, {}).tiles.empty());
}

TEST(Translate, GeneralPathKeepsOnlyPixelsInsideBounds) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 10, 10, kColour);
  raster::write_pixel_f32(s, 20, 10, kColour); // same tile, outside bounds
  // Pixel (10,10) lies inside the bounds and moves to (-3,310); pixel (20,10) is dropped.
  const Surface moved = raster::translate_surface(s, -13, 300, {0, 0, 15, 15});
  EXPECT_EQ(raster::content_bounds(moved), (IntRect{-3, 310, -2, 311}));
  // The tile-aligned path moves whole tiles, so the outside pixel travels along.
  const Surface aligned = raster::translate_surface(s, -256, 256, {0, 0, 15, 15});
  EXPECT_EQ(raster::content_bounds(aligned), (IntRect{-246, 266, -235, 267}));
}

// Every result pixel against its definition: the source pixel at (X - dx, Y - dy) inside the
// bounds, the default pixel elsewhere.
TEST(Translate, MatchesThePixelDefinitionForManyOffsets) {
  Surface s = raster::new_surface_filled(kRgba8, kColour);
  const IntRect painted{-300, -10, 300, 270};
  std::vector<std::uint8_t> bytes(600 * 280 * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
  raster::write_rect_interleaved(s, painted, bytes);
  // Adds whole solid tiles from key (1,1) to (3,3) beside the varied ones, and overwrites the
  // corner of the painted area that it overlaps.
  raster::fill_rect(s, {256, 256, 1024, 1024}, std::array<float, 4>{1, 0, 0, 1});
  const IntRect content = raster::content_bounds(s);
  // Wide enough, at 2600 by 2600 pixels, that no offset below moves content out of view.
  const IntRect window{-900, -900, 1700, 1700};
  const auto source = raster::read_rect_bytes(s, window);
  for (const IntRect bounds : {content, IntRect{-100, 0, 700, 800}})
    for (auto [dx, dy] : {std::pair{1, 0}, {-257, 3}, {100, -600}, {255, 255}, {-1, -1}}) {
      const Surface moved = raster::translate_surface(s, dx, dy, bounds);
      const auto result = raster::read_rect_bytes(moved, window);
      std::size_t mismatches = 0;
      for (int y = window.y0; y < window.y1; ++y)
        for (int x = window.x0; x < window.x1; ++x) {
          // Steps back from the result pixel to its source. The window tests keep the index into
          // source in range, as x = -900 with dx = 1 asks for column -901.
          const int sx = x - dx, sy = y - dy;
          const bool inside = sx >= bounds.x0 && sx < bounds.x1 && sy >= bounds.y0 &&
                              sy < bounds.y1 && sx >= window.x0 && sx < window.x1 &&
                              sy >= window.y0 && sy < window.y1;
          const std::uint8_t *want = inside
                                         ? &source[((sy - window.y0) * 2600 + (sx - window.x0)) * 4]
                                         : s.default_pixel.data();
          const std::uint8_t *got = &result[((y - window.y0) * 2600 + (x - window.x0)) * 4];
          // Counts differences so that a bad move gives one failure with its offset instead of one
          // for each pixel.
          mismatches += std::memcmp(want, got, 4) != 0;
        }
      EXPECT_EQ(mismatches, 0u) << "dx=" << dx << " dy=" << dy;
      // A stored tile must have at least one pixel that differs from the default.
      for (const auto &[key, tile] : moved.tiles)
        EXPECT_TRUE(raster::tile_content_bounds(tile->bytes(), moved.default_pixel).has_value());
    }
}

TEST(Translate, SaturatesAtTheEdgeOfThePlane) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 0, 0, kColour);
  const Surface moved = raster::translate_surface(s, INT32_MAX, 1, {0, 0, 1, 1});
  EXPECT_TRUE(moved.tiles.empty()); // the pixel lands past the last addressable column
  // Right edges are exclusive, so a pixel in column INT32_MAX - 1 is the last whose edge still
  // fits in 32 bits.
  const Surface near_edge = raster::translate_surface(s, INT32_MAX - 1, 1, {0, 0, 1, 1});
  EXPECT_EQ(raster::content_bounds(near_edge), (IntRect{INT32_MAX - 1, 1, INT32_MAX, 2}));
}

} // namespace
