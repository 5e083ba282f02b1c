/*
 * Tests the tiled surface itself: how tiles are created, shared between copies, pruned, measured
 * and lent out as a list. A surface is a format, one encoded default pixel and a map of 256 x 256
 * tiles; a missing tile means default pixels. The tests mostly write single bytes through tile_at,
 * which creates a missing tile from the default and gives a shared one its own buffer. They then
 * compare pointers for sharing and half-open rectangles for bounds.
 */
#include "raster/surface.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/tile_list.hpp"

#include "support/expected_matchers.hpp"
#include "test_formats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using geom::IntRect;
using raster::Surface;

using raster_test::kGray8;
using raster_test::kRgba8;

// Sets the first byte of one pixel and leaves its other bytes alone. Because it goes through
// tile_at, it also creates a missing tile or detaches a shared one, which the sharing tests rely
// on.
void set_byte(Surface &s, std::int32_t x, std::int32_t y, std::uint8_t value) {
  const auto key = raster::tile_key_of(x, y);
  raster::tile_at(s, key.tx,
                  key.ty)[raster::pixel_index_in_tile(x, y) * s.format.bytes_per_pixel()] = value;
}

// Wrapping the format in a type of this namespace lets GoogleTest find the PrintTo below by
// argument-dependent lookup.
struct FormatCase {
  PixelFormat format;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
  *os << color::name_of(c.format.mode) << '/' << color::name_of(c.format.sample)
      << (c.format.alpha ? "+alpha" : "");
}

std::vector<FormatCase> every_format() {
  std::vector<FormatCase> cases;
  for (ColorMode m : color::all_color_modes)
    for (SampleFormat s : color::all_sample_formats)
      for (bool alpha : {false, true})
        cases.push_back({{m, s, alpha}});
  return cases;
}

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// One pass over every format: default pixel, tile size, filled tiles and their decode.
TEST_P(EveryFormat, DefaultPixelAndTilesFollowTheFormat) {
  const PixelFormat f = GetParam().format;
  const std::size_t n = f.samples_per_pixel();
  const Surface empty = raster::new_surface(f);
  EXPECT_EQ(empty.default_pixel, std::vector<std::uint8_t>(f.bytes_per_pixel(), 0));
  EXPECT_TRUE(empty.tiles.empty());

  // One value more than the format has samples; the extra must be ignored, as the size check on
  // decoded shows.
  std::vector<float> values(n + 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = 0.2f * static_cast<float>(i + 1);
  Surface s = raster::new_surface_filled(f, values);
  const auto decoded = raster::default_pixel_f32(s);
  ASSERT_EQ(decoded.size(), n);
  // Eight-bit storage can move a value by up to half a step, so one full step of 1/255 is allowed.
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_NEAR(decoded[i], values[i], 1.0 / 255);

  // A tile that did not exist is created filled with the default. Comparing its last pixel shows
  // that the fill reaches the end of the buffer.
  const auto tile = raster::tile_at(s, -1, 3);
  ASSERT_EQ(tile.size(), 65536 * f.bytes_per_pixel());
  EXPECT_EQ(std::vector<std::uint8_t>(
                tile.end() - static_cast<std::ptrdiff_t>(s.default_pixel.size()), tile.end()),
            s.default_pixel);
  // Content means pixels that differ from the default, so a freshly made tile adds nothing here
  // but does count in tile_bounds. Tile row 3 starts at y = 3 * 256 = 768.
  EXPECT_EQ(raster::content_bounds(s), IntRect{});
  EXPECT_EQ(raster::tile_bounds(s), (IntRect{-256, 768, 0, 1024}));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(every_format()));

TEST(Surface, DefaultConstructedIsANewSurface) {
  const Surface s;
  const Surface made = raster::new_surface({});
  EXPECT_EQ(s.format, made.format);
  EXPECT_EQ(s.default_pixel, made.default_pixel);
  EXPECT_EQ(raster::default_pixel_f32(s), (std::vector<float>{0, 0, 0}));
}

TEST(SurfaceDeathTest, DefaultPixelOfTheWrongSizeStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Surface s;
  // The default pixel must be exactly as long as one pixel of the format. Changing the format
  // alone breaks this rule, and both calls below must stop instead of reading past three bytes.
  s.format = kRgba8; // the default pixel still has three bytes
  EXPECT_DEATH((void)raster::default_pixel_f32(s), "default pixel does not match");
  EXPECT_DEATH(raster::tile_at(s, 0, 0), "default pixel does not match");
}

TEST(TileGeometry, FloorDivisionAndSaturation) {
  // Division rounds down, not towards zero: -1 belongs to tile -1 at local position 255, which
  // gives index 255 * 256 + 255 = 65535.
  EXPECT_EQ(raster::tile_key_of(-1, -1), (raster::TileKey{-1, -1}));
  EXPECT_EQ(raster::pixel_index_in_tile(-1, -1), 65535u);
  EXPECT_EQ(raster::tile_key_of(256, 0), (raster::TileKey{1, 0}));
  EXPECT_EQ(raster::pixel_index_in_tile(256, 0), 0u);
  // Tile 8388607 starts at 2147483392 and would end at 2^31, one more than a 32-bit integer holds,
  // so its edge is clamped. The next tile would start at 2^31 and is empty.
  EXPECT_EQ(raster::tile_rect(8388607, 0).x1, INT32_MAX);
  EXPECT_TRUE(raster::tile_rect(8388608, 0).empty());
  EXPECT_TRUE(raster::tile_range(IntRect{5, 5, 5, 9}).empty());
  const auto r = raster::tile_range(IntRect{-1, 0, 257, 256});
  EXPECT_EQ(r.tx0, -1);
  // The range ends are inclusive: the last pixel is x = 256, in tile 1, and the last row is y =
  // 255, in tile 0.
  EXPECT_EQ(r.tx1, 1);
  EXPECT_EQ(r.ty1, 0);
}

TEST(Surface, MissingTileIsCreatedFromDefaultAndPrunedAgain) {
  Surface s = raster::new_surface(kRgba8);
  raster::tile_at(s, 2, -1);
  EXPECT_EQ(raster::tile_bounds(s), (IntRect{512, -256, 768, 0}));
  EXPECT_EQ(raster::content_bounds(s), IntRect{});
  raster::prune_default_tiles(s);
  EXPECT_TRUE(s.tiles.empty());
}

TEST(Surface, PruneKeepsATileThatDiffersInOneByte) {
  const std::array<float, 4> red{1, 0, 0, 1};
  Surface s = raster::new_surface_filled(kRgba8, red);
  raster::tile_at(s, 0, 0);
  // Changes the alpha of the last pixel from 255 to 254, so a comparison that stops early or skips
  // alpha would drop this tile.
  raster::tile_at(s, 1, 0)[65535 * 4 + 3] = 254;
  raster::prune_default_tiles(s);
  ASSERT_EQ(s.tiles.size(), 1u);
  EXPECT_TRUE(s.tiles.contains({1, 0}));
}

TEST(Surface, NegativeZeroInFloatSurfaceIsContent) {
  Surface s = raster::new_surface({ColorMode::Grayscale, SampleFormat::F32, false});
  const float negative_zero = -0.0f;
  // Minus zero equals zero as a float but has a different sign bit. Pruning and bounds compare
  // bytes, so the tile counts as content. The offset is pixel (3, 7) at four bytes per sample.
  std::memcpy(raster::tile_at(s, 0, 0).data() + (7 * 256 + 3) * 4, &negative_zero, 4);
  raster::prune_default_tiles(s);
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_EQ(raster::content_bounds(s), (IntRect{3, 7, 4, 8}));
}

TEST(Surface, CopiesShareTilesUntilWritten) {
  Surface a = raster::new_surface(kGray8);
  set_byte(a, 1, 1, 9);
  set_byte(a, 300, 1, 9);
  Surface b = a;
  EXPECT_EQ(a.tiles.at({0, 0}).get(), b.tiles.at({0, 0}).get());
  // The write detaches tile (0, 0) of b only. The new buffer starts as a copy, so the 9 at (1, 1)
  // is still there, and the untouched tile (1, 0) stays shared.
  set_byte(b, 2, 2, 77);
  EXPECT_NE(a.tiles.at({0, 0}).get(), b.tiles.at({0, 0}).get());
  EXPECT_EQ(a.tiles.at({1, 0}).get(), b.tiles.at({1, 0}).get());
  EXPECT_EQ(a.tiles.at({0, 0})->bytes()[2 * 256 + 2], 0);
  EXPECT_EQ(b.tiles.at({0, 0})->bytes()[2 * 256 + 2], 77);
  EXPECT_EQ(b.tiles.at({0, 0})->bytes()[1 * 256 + 1], 9);
  // A private tile is written in place.
  const auto *before = b.tiles.at({0, 0}).get();
  // By now b is the sole owner of this tile, so a second write must not copy again.
  set_byte(b, 3, 3, 1);
  EXPECT_EQ(b.tiles.at({0, 0}).get(), before);
}

// Pixels to paint, the tight rectangle around them, and the rectangle of whole tiles that hold
// them. The right and bottom edges are exclusive, so one pixel at (10, 20) gives {10, 20, 11, 21}.
struct BoundsCase {
  std::vector<std::pair<int, int>> pixels;
  IntRect content;
  IntRect tiles;
};

void PrintTo(const BoundsCase &c, std::ostream *os) {
  for (auto [x, y] : c.pixels)
    *os << '(' << x << ',' << y << ')';
}

class ContentBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ContentBounds, TightAroundNonDefaultPixels) {
  const BoundsCase c = GetParam();
  Surface s = raster::new_surface(kGray8);
  for (auto [x, y] : c.pixels)
    set_byte(s, x, y, 200);
  EXPECT_EQ(raster::content_bounds(s), c.content);
  EXPECT_EQ(raster::tile_bounds(s), c.tiles);
}

// In the last case the tile would end at 2^31, so its right edge is clamped to INT32_MAX and it
// spans 255 columns. The pixel is at INT32_MAX - 1 because its exclusive edge must still fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentBounds,
    ::testing::Values(BoundsCase{{{10, 20}}, {10, 20, 11, 21}, {0, 0, 256, 256}},
                      BoundsCase{{{-300, 5}}, {-300, 5, -299, 6}, {-512, 0, -256, 256}},
                      BoundsCase{{{0, 0}, {255, 255}}, {0, 0, 256, 256}, {0, 0, 256, 256}},
                      // A solid interior plus border tiles, and a far pixel on a saturated edge.
                      BoundsCase{{{5, 700}, {1000, 3}, {600, 600}, {-2, 2000}},
                                 {-2, 3, 1001, 2001},
                                 {-256, 0, 1024, 2048}},
                      BoundsCase{{{INT32_MAX - 1, INT32_MIN}},
                                 {INT32_MAX - 1, INT32_MIN, INT32_MAX, INT32_MIN + 1},
                                 {INT32_MAX - 255, INT32_MIN, INT32_MAX, INT32_MIN + 256}}));

TEST(ContentBounds, InteriorTilesAddToBoundsWhenBorderTilesAreDefault) {
  // Border tiles exist but hold only default pixels: the interior tile must still be scanned.
  Surface s = raster::new_surface(kGray8);
  for (int t = 0; t < 3; ++t)
    for (int u = 0; u < 3; ++u)
      raster::tile_at(s, t, u);
  // Pixel (300, 400) lies in tile (1, 1), the middle of the 3 x 3 block.
  set_byte(s, 300, 400, 1);
  EXPECT_EQ(raster::content_bounds(s), (IntRect{300, 400, 301, 401}));
}

TEST(TileContentBounds, LocalRectOrNone) {
  std::vector<std::uint8_t> tile(65536, 5);
  const std::vector<std::uint8_t> five{5};
  EXPECT_EQ(raster::tile_content_bounds(tile, five), std::nullopt);
  // An empty default pixel gives no bounds; it must not lead to a division by zero or an endless
  // step.
  EXPECT_EQ(raster::tile_content_bounds(tile, {}), std::nullopt);
  tile[3 * 256 + 255] = 0;
  tile[9 * 256 + 17] = 0;
  // The two odd pixels are (255, 3) and (17, 9). The smallest x and y come from different pixels,
  // and the exclusive edges are 255 + 1 and 9 + 1.
  EXPECT_EQ(raster::tile_content_bounds(tile, five), (raster::TileLocalRect{17, 3, 256, 10}));
  EXPECT_TRUE(raster::tile_painted_bounds(tile, five).painted);
  EXPECT_EQ(raster::tile_painted_bounds(tile, five).bounds,
            (raster::TileLocalRect{17, 3, 256, 10}));
}

TEST(RectHasTiles, LooksAtTheTileRangeOnly) {
  Surface s = raster::new_surface(kGray8);
  raster::tile_at(s, 0, 0);
  EXPECT_FALSE(raster::rect_has_tiles(s, {10, 10, 10, 20}));
  // Nothing was painted at (250, 250), but it lies in the stored tile (0, 0). The answer is per
  // tile, not per pixel.
  EXPECT_TRUE(raster::rect_has_tiles(s, {250, 250, 251, 251}));
  EXPECT_FALSE(raster::rect_has_tiles(s, {256, 0, 600, 10}));
  // This range has 2^24 tile positions along each axis, far too many to look up one by one.
  EXPECT_TRUE(raster::rect_has_tiles(s, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
}

TEST(TileList, MissingKeysShareOneDefaultTile) {
  Surface s = raster::new_surface(kRgba8);
  auto entries = raster::tiles_overlapping_rect(s, {0, 0, 300, 10});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].tx, 0);
  EXPECT_EQ(entries[1].tx, 1);
  // Keys without a stored tile all point to one default buffer, so a caller must not write through
  // such an entry without detaching it first.
  EXPECT_EQ(entries[0].tile.get(), entries[1].tile.get());
  EXPECT_TRUE(raster::tiles_overlapping_rect(s, {0, 0, 0, 10}).empty());
}

TEST(TileList, TakesStoredTilesAndPutsThemBack) {
  Surface s = raster::new_surface(kGray8);
  set_byte(s, 0, 0, 1);
  set_byte(s, 5 * 256, 5 * 256, 2);
  const auto *first = s.tiles.at({0, 0}).get();
  // The list takes stored tiles out of the surface: the use count of 1 shows that they are moved,
  // not shared. Until put_tiles_back runs, the surface lacks them; the tile at (5, 5) is outside
  // the rectangle and stays.
  auto entries = raster::tiles_overlapping_rect(s, {0, 0, 10, 10});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tile.get(), first);
  EXPECT_EQ(entries[0].tile.use_count(), 1);
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_TRUE(s.tiles.contains({5, 5}));
  raster::put_tiles_back(s, std::move(entries));
  EXPECT_EQ(s.tiles.at({0, 0}).get(), first);
}

TEST(TileList, OrderedByRowThenColumn) {
  Surface s = raster::new_surface(kGray8);
  set_byte(s, 256, 0, 1);
  auto entries = raster::try_tiles_overlapping_rect(s, {0, 0, 512, 512});
  ASSERT_THAT(entries, testing_support::HasValue());
  std::vector<std::pair<int, int>> keys;
  for (const auto &e : *entries)
    keys.emplace_back(e.tx, e.ty);
  // The order is by ty and then tx, unlike the surface's own map, which sorts by tx first.
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_NE((*entries)[1].tile.get(), (*entries)[0].tile.get());
  EXPECT_EQ((*entries)[0].tile.get(), (*entries)[3].tile.get());
}

TEST(TileList, ImpossibleListFailsAndLeavesSurface) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an impossible allocation instead of failing it";
#endif
  Surface s = raster::new_surface(kGray8);
  set_byte(s, 0, 0, 1);
  // The list would need 2^24 * 2^24 = 2^48 entries. It has to fail before any tile is taken out,
  // or the stored tile would be lost with it.
  const auto result =
      raster::try_tiles_overlapping_rect(s, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_THAT(result, testing_support::HasErrorContaining("not enough memory to allocate"));
  EXPECT_EQ(s.tiles.size(), 1u);
  EXPECT_TRUE(s.tiles.contains({0, 0}));
}

TEST(SurfaceAllocError, Texts) {
  EXPECT_EQ(raster::SurfaceAllocError::too_large().display(),
            "requested surface allocation is too large");
  // 262144 is the size of one RGBA tile at 8 bits: 256 * 256 * 4 bytes.
  EXPECT_EQ(raster::SurfaceAllocError::out_of_memory(262144).display(),
            "not enough memory to allocate 262144 bytes");
}

TEST(TileBuffers, FilledAndFromFloats) {
  const std::vector<std::uint8_t> pixel{1, 2, 3, 4};
  const auto tile = raster::filled_tile_buffer(kRgba8, pixel);
  ASSERT_EQ(tile->size(), 65536u * 4);
  EXPECT_EQ(tile->bytes()[65535 * 4 + 2], 3);
  const auto made = raster::new_tile_buffer(kRgba8, pixel);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((*made)->bytes()[4 * 1000 + 3], 4);

  const Surface s = raster::new_surface(kRgba8);
  const std::array<float, 2> two{1.0f, 0.5f};
  // The two floats are the first samples of one pixel that is repeated over the tile. Missing
  // samples come from the default pixel, so pixel 100, at byte 400, holds 255, 128, 0, 0.
  const auto from_floats = raster::pixels_from_f32(s, two);
  EXPECT_EQ(from_floats.use_count(), 1);
  const auto b = from_floats->bytes();
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[400], b[401], b[402], b[403]}),
            (std::array<std::uint8_t, 4>{255, 128, 0, 0}));
  // The new buffer belongs to the caller alone and is not stored in the surface.
  EXPECT_TRUE(s.tiles.empty());
}

} // namespace
