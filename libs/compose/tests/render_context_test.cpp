/*
 * Checks how a RenderContext turns document patterns into float tiles and shares them. Each test
 * wraps a pattern list in a context with the preview budget, asks pattern_tile for tiles by id or
 * name, and compares the returned pointers to tell a cached tile from a fresh conversion. The
 * context's byte and slot counters show what was charged. The last test checks how a pattern's
 * colours convert between document modes.
 */
#include "compose/render_context.hpp"

#include "raster/surface.hpp"

#include <gtest/gtest.h>

#include <string>

#include <tbb/parallel_for.h>

namespace compose {
namespace {

// The pixel must hold the mode's colour channels followed by alpha: four floats for Rgb, two for
// Grayscale. The surface is filled without a size, so the extent comes from width and height
// alone.
doc::Pattern solid_pattern(std::string id, std::string name, std::uint32_t w, std::uint32_t h,
                           color::ColorMode mode, std::vector<float> pixel) {
  const color::PixelFormat format{mode, color::SampleFormat::F32, true};
  doc::Pattern p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.width = w;
  p.height = h;
  p.surface = raster::new_surface_filled(format, pixel);
  return p;
}

PatternList list_of(std::vector<doc::Pattern> patterns) {
  return std::make_shared<const std::vector<doc::Pattern>>(std::move(patterns));
}

TEST(PatternTile, CachedOncePerContextAndFoundByName) {
  RenderContext context(
      list_of({solid_pattern("p1", "Dots", 4, 2, color::ColorMode::Rgb, {1, 0.5f, 0, 0.5f})}),
      kPreviewTileBudget, color::ColorMode::Rgb);
  const auto a = pattern_tile(context, "p1", "");
  // The id matches nothing here, so the lookup falls back to the name and must reach the same
  // cached tile.
  const auto b = pattern_tile(context, "nothing", "Dots");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // A tile pixel is four floats, 16 bytes, so 4 x 2 pixels cost 128 bytes, charged once although
  // the tile was requested twice.
  EXPECT_EQ(context.used_bytes(), 4u * 2u * 16u);
  EXPECT_EQ(context.cached_slots(), 1u);
  EXPECT_EQ(a->width, 4u);
  // Premultiplied colour.
  EXPECT_FLOAT_EQ(a->pixels[0][0], 0.5f);
  EXPECT_FLOAT_EQ(a->pixels[0][1], 0.25f);
  EXPECT_FLOAT_EQ(a->pixels[0][3], 0.5f);
  EXPECT_EQ(pattern_tile(context, "x", "y"), nullptr);
}

TEST(PatternTile, BudgetAndSlotLimitsConvertUncached) {
  std::vector<doc::Pattern> patterns;
  // 2048 x 2048 x 16 bytes is 64 MiB, which fills the budget exactly: the tile is still cached,
  // but nothing is left for the next pattern.
  patterns.push_back(solid_pattern("big", "big", 2048, 2048, color::ColorMode::Rgb, {0, 0, 1, 1}));
  patterns.push_back(solid_pattern("small", "small", 2, 2, color::ColorMode::Rgb, {0, 1, 0, 1}));
  RenderContext context(list_of(std::move(patterns)), kPreviewTileBudget, color::ColorMode::Rgb);
  const auto big = pattern_tile(context, "big", "");
  EXPECT_EQ(big, pattern_tile(context, "big", ""));
  EXPECT_EQ(context.used_bytes(), kPreviewTileBudget);
  const auto small = pattern_tile(context, "small", "");
  ASSERT_NE(small, nullptr);
  // The first result is still held by small, so the second conversion cannot reuse its address and
  // the pointers must differ.
  EXPECT_NE(small, pattern_tile(context, "small", "")); // converted again each time
  EXPECT_EQ(context.cached_slots(), 1u);

  // At 16 bytes a tile the byte budget is far from used up, so the 65th pattern meets the slot
  // limit alone.
  std::vector<doc::Pattern> many;
  for (int i = 0; i < 65; ++i)
    many.push_back(solid_pattern(std::to_string(i), "", 1, 1, color::ColorMode::Rgb, {1, 1, 1, 1}));
  RenderContext crowded(list_of(std::move(many)), kPreviewTileBudget, color::ColorMode::Rgb);
  for (int i = 0; i < 64; ++i)
    ASSERT_NE(pattern_tile(crowded, std::to_string(i), ""), nullptr);
  EXPECT_EQ(crowded.cached_slots(), 64u);
  const auto last = pattern_tile(crowded, "64", "");
  ASSERT_NE(last, nullptr);
  EXPECT_NE(last, pattern_tile(crowded, "64", ""));
}

TEST(PatternTile, ConcurrentRequestsShareOneConversion) {
  RenderContext context(
      list_of({solid_pattern("p", "", 64, 64, color::ColorMode::Rgb, {0.5f, 0.5f, 0.5f, 1})}),
      kPreviewTileBudget, color::ColorMode::Rgb);
  // Every task writes its own element, so the vector needs no lock and the context is the only
  // shared state under test.
  std::vector<std::shared_ptr<const Tile>> tiles(256);
  tbb::parallel_for(
      0, 256, [&](int i) { tiles[static_cast<std::size_t>(i)] = pattern_tile(context, "p", ""); });
  for (const auto &t : tiles)
    EXPECT_EQ(t, tiles[0]);
  EXPECT_EQ(context.used_bytes(), 64u * 64u * 16u);
}

TEST(PatternTile, EmptyAndOversizedPatternsGiveNone) {
  std::vector<doc::Pattern> patterns;
  // Unlike a pattern that merely misses the cache, these two yield no tile at all and charge no
  // bytes.
  patterns.push_back(solid_pattern("empty", "", 0, 5, color::ColorMode::Rgb, {1, 1, 1, 1}));
  patterns.push_back(solid_pattern("huge", "", 8193, 8193, color::ColorMode::Rgb, {1, 1, 1, 1}));
  RenderContext context(list_of(std::move(patterns)), kPreviewTileBudget, color::ColorMode::Rgb);
  EXPECT_EQ(pattern_tile(context, "empty", ""), nullptr);
  EXPECT_EQ(pattern_tile(context, "huge", ""), nullptr);
  EXPECT_EQ(context.used_bytes(), 0u);
  RenderContext no_list(nullptr, kPreviewTileBudget, color::ColorMode::Rgb);
  EXPECT_EQ(pattern_tile(no_list, "empty", ""), nullptr);
}

TEST(PatternDisplayPixels, ShownAsTheDocumentModeHoldsThem) {
  // White at alpha 0 premultiplies to zero in every channel.
  const doc::Pattern clear = solid_pattern("c", "", 1, 1, color::ColorMode::Rgb, {1, 1, 1, 0});
  RenderContext rgb(list_of({clear}), kPreviewTileBudget, color::ColorMode::Rgb);
  EXPECT_EQ(pattern_tile(rgb, "c", "")->pixels[0], (std::array<float, 4>{0, 0, 0, 0}));

  const doc::Pattern red = solid_pattern("r", "", 1, 1, color::ColorMode::Rgb, {1, 0, 0, 1});
  const auto in_rgb = pattern_display_pixels(red, color::ColorMode::Rgb);
  EXPECT_EQ(in_rgb[0], (std::array<float, 4>{1, 0, 0, 1}));
  const auto in_grey = pattern_display_pixels(red, color::ColorMode::Grayscale);
  // Pure red becomes grey by its luma weight: 0.299 x 1, repeated in the colour channels.
  EXPECT_NEAR(in_grey[0][0], 0.299f, 1e-6f);
  EXPECT_NEAR(in_grey[0][1], 0.299f, 1e-6f);
  EXPECT_EQ(in_grey[0][3], 1.0f);

  const doc::Pattern grey = solid_pattern("g", "", 1, 1, color::ColorMode::Grayscale, {0.4f, 1});
  const auto grey_in_rgb = pattern_display_pixels(grey, color::ColorMode::Rgb);
  EXPECT_NEAR(grey_in_rgb[0][2], 0.4f, 1e-6f);
}

} // namespace
} // namespace compose
