/*
 * Checks raster::update_tiles_parallel by running small kernels over a rectangle and comparing the
 * surface with one built by plain region calls, or with tiles that a copy still holds. A kernel is
 * called with a TileUpdate for one tile: u.inner is the part of the rectangle inside that tile, in
 * surface coordinates, and u.values holds its samples row by row, to be changed in place. Copies
 * of a surface share tiles, so comparing tile pointers tells a kept tile from a rewritten one.
 * Kernels may run at the same time, so what they report back to a test goes through atomics.
 */
#include "raster/tile_update.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"

#include "support/expected_matchers.hpp"
#include "test_formats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using geom::IntRect;
using raster::Surface;
using testing_support::HasValue;

constexpr PixelFormat kGrey16{ColorMode::Grayscale, SampleFormat::U16, false};

// A value per pixel and sample that differs from tile to tile and row to row.
float pattern_at(std::int32_t x, std::int32_t y, std::size_t k) {
  // The mask keeps the sum in 0 to 255, so the quotient lies in 0 to 1 and falls on an 8-bit step:
  // x = 1, y = 2, k = 3 gives 7 + 26 + 15 = 48, or 48/255.
  return static_cast<float>((x * 7 + y * 13 + static_cast<std::int32_t>(k) * 5) & 255) / 255.0f;
}

// Lists the rectangle row by row with the samples of a pixel side by side, the order
// write_rect_f32 takes. An empty rectangle gives an empty vector.
std::vector<float> pattern_rect(const IntRect &r, std::size_t n) {
  std::vector<float> out;
  for (std::int32_t y = r.y0; y < r.y1; ++y)
    for (std::int32_t x = r.x0; x < r.x1; ++x)
      for (std::size_t k = 0; k < n; ++k)
        out.push_back(pattern_at(x, y, k));
  return out;
}

// Adds the pattern to what is stored, so a wrongly decoded or misplaced tile shows.
raster::TileUpdateFn add_pattern(std::size_t n) {
  return [n](const raster::TileUpdate &u) {
    // i runs on from row to row because values covers the inner rectangle alone, with no gap for
    // the rest of the tile.
    std::size_t i = 0;
    for (std::int32_t y = u.inner.y0; y < u.inner.y1; ++y)
      for (std::int32_t x = u.inner.x0; x < u.inner.x1; ++x)
        for (std::size_t k = 0; k < n; ++k, ++i)
          u.values[i] += pattern_at(x, y, k) * 0.5f;
  };
}

// Stored tiles (one shared with a copy, one solid tile under two keys) and missing keys.
Surface mixed_surface(const PixelFormat &format) {
  const std::array<float, 4> grey{0.25f, 0.25f, 0.25f, 0.5f};
  Surface s = raster::new_surface_filled(format, grey);
  const std::size_t n = format.samples_per_pixel();
  raster::write_rect_f32(s, {10, 20, 300, 200}, pattern_rect({10, 20, 300, 200}, n));
  raster::fill_rect(s, {512, 0, 1024, 256}, std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f});
  return s;
}

TEST(TileUpdate, EqualsAReadModifyWriteOfTheRectangleAndSparesEveryCopy) {
  for (const PixelFormat &format : {raster_test::kRgba8, kGrey16}) {
    Surface s = mixed_surface(format);
    const Surface before = s;
    const std::size_t n = format.samples_per_pixel();
    // Touches keys (0,0) to (2,2), of which only the top row is stored; 515 reaches just three
    // pixel rows into the last tile row.
    const IntRect rect{5, 7, 700, 515}; // unaligned on every side, over stored and missing tiles
    Surface expected = s;
    std::vector<float> values = raster::read_rect_f32(expected, rect);
    const std::vector<float> add = pattern_rect(rect, n);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] += add[i] * 0.5f;
    raster::write_rect_f32(expected, rect, values);

    ASSERT_THAT(raster::update_tiles_parallel(s, rect, add_pattern(n)), HasValue(true));
    // Reaches past the rectangle on all four sides, so a write that spills over its edge shows
    // too.
    const IntRect around{-300, -300, 1100, 900};
    EXPECT_EQ(raster::read_rect_f32(s, around), raster::read_rect_f32(expected, around));
    EXPECT_EQ(raster::read_rect_bytes(before, around),
              raster::read_rect_bytes(mixed_surface(format), around));
    // The solid tile's key outside the rectangle keeps the very same tile.
    EXPECT_EQ(raster::find_tile(s, {3, 0}), raster::find_tile(before, {3, 0}));
  }
}

TEST(TileUpdate, OverwritingPruningAndScratch) {
  Surface s = mixed_surface(raster_test::kRgba8);
  const IntRect rect{0, 0, 768, 256};
  // Starts true and is only ever set to false, so one wrong size in any kernel call is still seen
  // after the run.
  std::atomic<bool> scratch_ok{true};
  const auto to_default = [&](const raster::TileUpdate &u) {
    const std::size_t pixels = std::size_t(u.inner.width()) * std::size_t(u.inner.height());
    if (u.scratch.size() != 3 * pixels)
      scratch_ok = false;
    std::fill(u.scratch.begin(), u.scratch.end(), 9.0f);
    for (std::size_t i = 0; i < u.values.size(); i += 4) {
      // These are the default pixel values of mixed_surface, so the tiles in the rectangle end up
      // holding nothing but default pixels and their keys are expected to go.
      u.values[i] = u.values[i + 1] = u.values[i + 2] = 0.25f;
      u.values[i + 3] = 0.5f;
    }
  };
  // The 3 asks for three scratch floats per inner pixel, 196608 for a full tile of 256 by 256.
  ASSERT_THAT(raster::update_tiles_parallel(s, rect, to_default, {false, true, 3}), HasValue(true));
  EXPECT_TRUE(scratch_ok);
  for (std::int32_t tx = 0; tx < 3; ++tx)
    EXPECT_EQ(raster::find_tile(s, {tx, 0}), nullptr) << tx;
  EXPECT_NE(raster::find_tile(s, {3, 0}), nullptr); // right of the rectangle, untouched
}

TEST(TileUpdate, CancelledOrThrowingRunsKeepTheTilesNotReached) {
  const Surface original = mixed_surface(kGrey16);
  const IntRect rect{0, 0, 4096, 1024};
  std::atomic<int> calls{0};
  const auto to_white = [&](const raster::TileUpdate &u) {
    ++calls;
    std::fill(u.values.begin(), u.values.end(), 1.0f);
  };
  Surface untouched = original;
  ASSERT_THAT(raster::update_tiles_parallel(untouched, rect, to_white, {}, [] { return true; }),
              HasValue(false));
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(untouched.tiles, original.tiles);

  Surface s = original;
  // Calls already under way can still finish after the second one, so the number of written tiles
  // is not fixed. The test therefore accepts either result and compares against the count itself.
  const base::CancelCheck after_two = [&] { return calls.load() >= 2; };
  ASSERT_THAT(raster::update_tiles_parallel(s, rect, to_white, {}, after_two), HasValue());
  const std::vector<float> white(raster::kTilePixels, 1.0f);
  std::size_t written = 0;
  for (const auto &[key, tile] : s.tiles) {
    const IntRect r = raster::tile_rect(key.tx, key.ty);
    // The same pointer as in the original means the kernel did not reach this tile. A key the
    // original lacks gives a null pointer there and so counts as written.
    if (raster::find_tile(original, key) == tile.get())
      continue;
    ++written;
    EXPECT_EQ(raster::read_rect_f32(s, r), white) << key.tx << "," << key.ty;
  }
  for (const auto &[key, tile] : original.tiles)
    EXPECT_NE(raster::find_tile(s, key), nullptr) << key.tx << "," << key.ty;
  EXPECT_EQ(written, static_cast<std::size_t>(calls.load()));

  Surface thrown = original;
  // Key (1,0) is stored in the original, so the failing tile is one whose loss the check below
  // would notice.
  const auto throwing = [](const raster::TileUpdate &u) {
    if (u.key.tx == 1 && u.key.ty == 0)
      throw std::runtime_error("kernel failed");
  };
  EXPECT_THROW((void)raster::update_tiles_parallel(thrown, rect, throwing), std::runtime_error);
  for (const auto &[key, tile] : original.tiles)
    EXPECT_NE(raster::find_tile(thrown, key), nullptr) << key.tx << "," << key.ty;
}

TEST(TileUpdate, KernelsMayUseThePoolThemselves) {
  Surface s = raster::new_surface(raster_test::kRgba8);
  const IntRect rect{0, 0, 2048, 1024};
  const auto nested = [](const raster::TileUpdate &u) {
    const auto rows = static_cast<std::int64_t>(u.inner.height());
    const std::size_t row = std::size_t(u.inner.width()) * 4;
    (void)base::parallel_bands(0, rows, 8, [&](std::int64_t y0, std::int64_t y1) {
      // Bands cover separate rows, so they write to values without a lock. Index i = 9 is sample 1
      // of the pixel two columns right of u.inner.x0.
      for (auto y = y0; y < y1; ++y)
        for (std::size_t i = 0; i < row; ++i)
          u.values[std::size_t(y) * row + i] =
              pattern_at(u.inner.x0 + int(i / 4), u.inner.y0 + int(y), i % 4);
    });
  };
  ASSERT_THAT(raster::update_tiles_parallel(s, rect, nested, {false, false, 0}), HasValue(true));
  Surface expected = raster::new_surface(raster_test::kRgba8);
  raster::write_rect_f32(expected, rect, pattern_rect(rect, 4));
  EXPECT_EQ(raster::read_rect_bytes(s, rect), raster::read_rect_bytes(expected, rect));
}

} // namespace
