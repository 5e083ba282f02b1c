// Tile texel blocks: half floats, the fast and general encodings, missing tiles, and the
// uploader's questions about a rectangle of tiles.
#include "gpu/tile_texels.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using color::ColorMode;
using color::SampleFormat;

// The index counts 16-bit values, not texels: in a four-channel block, channel c of texel t is at
// 4 * t + c. The low byte comes first.
std::uint16_t half_at(const std::vector<std::uint8_t> &block, std::size_t i) {
  return static_cast<std::uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
}

TEST(TileTexels, HalfPrecision) {
  struct Case {
    float in;
    std::uint16_t out;
  };
  // The edges of the format: 65504 is the largest finite half, so 70000 becomes infinity, and
  // 5.9604645e-8 is the smallest subnormal. Halves just above 1 are 1/1024 apart, so 1 + 1/2048
  // lies midway between 0x3c00 and 0x3c01 and takes the even one. Negative zero keeps its sign
  // bit.
  for (const Case &c :
       {Case{1.0f, 0x3c00}, Case{0.5f, 0x3800}, Case{-2.0f, 0xc000}, Case{70000.0f, 0x7c00},
        Case{0.0f, 0x0000}, Case{-0.0f, 0x8000}, Case{65504.0f, 0x7bff},
        Case{5.9604645e-8f, 0x0001}, Case{std::numeric_limits<float>::infinity(), 0x7c00},
        Case{1.0f + 1.0f / 2048, 0x3c00} /* a tie goes to even */})
    EXPECT_EQ(gpu::to_half(c.in), c.out) << c.in;
  // NaN has many bit patterns, so the check asks for what defines one: a full exponent and, on the
  // next line, a mantissa that isn't zero. A zero mantissa would mean infinity.
  EXPECT_EQ(gpu::to_half(std::numeric_limits<float>::quiet_NaN()) & 0x7c00, 0x7c00);
  EXPECT_NE(gpu::to_half(std::numeric_limits<float>::quiet_NaN()) & 0x3ff, 0);
}

TEST(TileTexels, SixteenBitGreyWithAlphaByTable) {
  raster::Surface s = raster::new_surface({ColorMode::Grayscale, SampleFormat::U16, true});
  const float px[] = {1.0f, 32768.0f / 65535};
  // The rectangle covers exactly one tile, so the first entry of the tile map is the tile meant.
  raster::fill_rect(s, {0, 0, 256, 256}, px);
  const auto block = gpu::encode_tile(s, s.tiles.begin()->second.get(),
                                      gpu::TileTexelFormat::DisplayRgba16F, 0, 0);
  ASSERT_EQ(block.size(), 524'288u);
  EXPECT_EQ(half_at(block, 0), 0x3c00);
  // Grey is repeated into the colour channels, so blue equals red. Alpha, 32768 / 65535, is a hair
  // above 0.5 and rounds to the half 0x3800.
  EXPECT_EQ(half_at(block, 2), 0x3c00);
  EXPECT_EQ(half_at(block, 3), 0x3800);
}

TEST(TileTexels, FloatRgbKeepsValuesAboveOne) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, false});
  const float px[] = {2.0f, 0.5f, 70000.0f};
  raster::fill_rect(s, {0, 0, 256, 256}, px);
  const auto block = gpu::encode_tile(s, s.tiles.begin()->second.get(),
                                      gpu::TileTexelFormat::DisplayRgba16F, 0, 0);
  EXPECT_EQ(half_at(block, 0), 0x4000);
  EXPECT_EQ(half_at(block, 1), 0x3800);
  EXPECT_EQ(half_at(block, 2), 0x7c00);
  // The surface has no alpha channel, so the encoder fills in 1. The 70000 before it is beyond the
  // half range and turned into infinity.
  EXPECT_EQ(half_at(block, 3), 0x3c00);
}

TEST(TileTexels, MissingTileRepeatsTheDefaultPixel) {
  const float white[] = {1, 1, 1, 1};
  const raster::Surface s =
      raster::new_surface_filled({ColorMode::Rgb, SampleFormat::U8, true}, white);
  // A null tile stands for one the surface doesn't store. It still gives a full block, 256 * 256
  // texels of four bytes, filled from the surface's default pixel.
  const auto block = gpu::encode_tile(s, nullptr, gpu::TileTexelFormat::DisplayRgba8, 3, 4);
  ASSERT_EQ(block.size(), 262'144u);
  EXPECT_TRUE(std::ranges::all_of(block, [](std::uint8_t b) { return b == 255; }));
}

TEST(TileTexels, MaskBytesAndStoredCopies) {
  raster::Surface mask = raster::new_surface({ColorMode::Grayscale, SampleFormat::F32, false});
  const float half_value = 0.5f;
  raster::fill_rect(mask, {0, 0, 256, 256}, {&half_value, 1});
  const auto r8 = gpu::encode_tile(mask, mask.tiles.begin()->second.get(),
                                   gpu::TileTexelFormat::StoredR8, 0, 0);
  EXPECT_EQ(r8.size(), 65'536u);
  raster::Surface rgba = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const float px[] = {1, 0, 0, 1};
  raster::fill_rect(rgba, {0, 0, 10, 10}, px);
  const raster::Tile &tile = *rgba.tiles.begin()->second;
  const auto stored = gpu::encode_tile(rgba, &tile, gpu::TileTexelFormat::StoredRgba8, 0, 0);
  // The surface already stores four 8-bit channels, so the block is a byte-for-byte copy of the
  // tile, including the part outside the 10 by 10 rectangle.
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), tile.bytes().begin()));
  raster::Surface grey8 = raster::new_surface({ColorMode::Grayscale, SampleFormat::U8, false});
  raster::fill_rect(grey8, {0, 0, 256, 256}, {&half_value, 1});
  // The surface does have a tile here, filled with 0.5, but the null pointer decides: the block
  // follows the tile passed in, not the surface's own tile map.
  const auto general = gpu::encode_tile(grey8, nullptr, gpu::TileTexelFormat::StoredR8, 0, 0);
  EXPECT_EQ(general[0], 0); // a missing tile: the default pixel
  EXPECT_EQ(gpu::encode_tile(grey8, grey8.tiles.begin()->second.get(),
                             gpu::TileTexelFormat::FirstR32F, 0, 0)
                .size(),
            262'144u);
}

TEST(TileTexels, UnchangedTilesAndPartlyCoveredOnes) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const float px[] = {1, 0, 0, 1};
  raster::fill_rect(s, {0, 0, 256, 300}, px);
  // The fill is 300 high and reaches into a second tile. The first entry shares the surface's tile
  // and the second is null, so of the two tiles that the 257 rows below touch, one counts as
  // unchanged.
  gpu::UploadedTiles sent{{{0, 0}, s.tiles.at({0, 0})}, {{0, 1}, nullptr}};
  EXPECT_EQ(gpu::count_unchanged_tiles(s, {0, 0, 256, 257}, sent), 1u);
  // Tile (-1, -1) is in neither the surface nor the sent list, and a tile absent from both doesn't
  // count as unchanged.
  EXPECT_EQ(gpu::count_unchanged_tiles(s, {-1, -1, 0, 0}, sent), 0u);
  EXPECT_EQ(gpu::count_unchanged_tiles(s, {5, 5, 5, 9}, sent), 0u);

  gpu::PartialTileWalk walk{0, 0, 2, false};
  // The columns span 0 to 256, 256 to 512 and 512 to 768. From 10 to 600 the rectangle cuts the
  // first and the last and covers the middle one, so the walk answers 0 and 2 and skips 1. It ends
  // at y 256, exclusive, and so never enters the second row.
  const geom::IntRect rect{10, 0, 600, 256};
  EXPECT_EQ(gpu::next_partial_tile(walk, rect), (std::pair{0, 0}));
  EXPECT_EQ(gpu::next_partial_tile(walk, rect), (std::pair{2, 0}));
  // The walk keeps its place between calls, so the order of these calls matters; running out also
  // sets done.
  EXPECT_EQ(gpu::next_partial_tile(walk, rect), std::nullopt);
  EXPECT_TRUE(walk.done);
}

} // namespace
