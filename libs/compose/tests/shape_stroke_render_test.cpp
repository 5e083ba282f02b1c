/*
 * Checks how a stroked shape is split into separate fill and stroke renderings, and how those are
 * cached. Most tests call render_layer_cpu on a box shape and read pixels back or compare tile
 * addresses, where an equal address means the cached rendering was shared. The cache outlives a
 * single call, so the fixture empties it around each test. The last test goes through
 * stroked_shape_pixels, which does the same split for a layer.
 */
#include "compose/shape_stroke_render.hpp"

#include "compose/layer_pixels.hpp"
#include "compose/render_context_state.hpp"

#include "raster/region.hpp"
#include "test_layers.hpp"
#include "vector/shape_render.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::SampleFormat;

// The box edge runs at 10 and 30, so the stroke of width 2 stays near it and (20, 20) is covered
// by the fill alone. No stored rendering is set; tests that need one assign cache.
doc::ShapeContent stroked_box_content() {
  doc::ShapeContent shape;
  shape.path.subpaths.push_back(
      {true, {corner(10, 10), corner(30, 10), corner(30, 30), corner(10, 30)}, {}});
  shape.fill = doc::SolidFill{};
  shape.stroke = doc::ShapeStroke{};
  shape.stroke->width = 2;
  return shape;
}

const geom::IntRect kRegion{0, 0, 64, 64};

// Reads a one-pixel rectangle, so the result is that pixel's channels with alpha at index 3.
std::vector<float> pixel(const raster::Surface &s, std::int32_t x, std::int32_t y) {
  return raster::read_rect_f32(s, {x, y, x + 1, y + 1});
}

// The address identifies a rendering only while its surface is alive, because a freed tile's
// address can be handed out again. Callers therefore keep the surfaces they compare.
const void *tile_id(const raster::Surface &s) {
  return s.tiles.empty() ? nullptr : s.tiles.begin()->second.get();
}

class ShapeStrokeRender : public ::testing::Test {
protected:
  // Purging before and after keeps entries from leaking between tests, which would upset the
  // address comparisons and purge counts.
  void SetUp() override { (void)purge_shape_stroke_cache(); }
  void TearDown() override { (void)purge_shape_stroke_cache(); }
};

TEST_F(ShapeStrokeRender, AnswersOnlyForStrokedShapes) {
  doc::ShapeContent plain = stroked_box_content();
  plain.stroke.reset();
  EXPECT_FALSE(render_layer_cpu(plain, kRegion, SampleFormat::U8));
  doc::ShapeContent hairless = stroked_box_content();
  // A stroke of width 0 is still a stroke: its presence decides whether there is an answer, not
  // its width.
  hairless.stroke->width = 0;
  EXPECT_TRUE(render_layer_cpu(hairless, kRegion, SampleFormat::U8));
}

TEST_F(ShapeStrokeRender, WithoutStoredRenderingThePartsAreTheOwnRasterisations) {
  const doc::ShapeContent shape = stroked_box_content();
  const auto parts = render_layer_cpu(shape, kRegion, SampleFormat::F32);
  ASSERT_TRUE(parts);
  // Each part must equal what the rasteriser gives for a copy of the shape with the other part
  // removed, compared float for float.
  doc::ShapeContent stroke_only = shape, fill_only = shape;
  stroke_only.fill.reset();
  fill_only.stroke.reset();
  EXPECT_EQ(raster::read_rect_f32(parts->stroke, kRegion),
            raster::read_rect_f32(vector::rasterize_path_to_surface(stroke_only, kRgbaF32, kRegion),
                                  kRegion));
  EXPECT_EQ(raster::read_rect_f32(parts->fill, kRegion),
            raster::read_rect_f32(vector::rasterize_path_to_surface(fill_only, kRgbaF32, kRegion),
                                  kRegion));
  EXPECT_EQ(parts->stroke.format, kRgbaF32);
}

TEST_F(ShapeStrokeRender, StoredStrokeReplacesOwnOutsideOpaqueFill) {
  doc::ShapeContent shape = stroked_box_content();
  raster::Surface stored = raster::new_surface(kRgbaF32);
  // The stored rendering is clear except for two marks. The one outside the fill must show up in
  // the stroke part; the one under the opaque fill must be ignored, since the box's own stroke is
  // clear there.
  raster::write_pixel_f32(stored, 50, 50, std::vector<float>{1, 0, 0, 1}); // outside the fill
  raster::write_pixel_f32(stored, 20, 20, std::vector<float>{0, 0, 1, 1}); // inside, opaque fill
  shape.cache = stored;
  const auto parts = render_layer_cpu(shape, kRegion, SampleFormat::F32);
  ASSERT_TRUE(parts);
  EXPECT_EQ(pixel(parts->stroke, 50, 50), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(pixel(parts->stroke, 20, 20)[3], 0.0f) << "opaque fill keeps the own stroke";
  EXPECT_EQ(pixel(parts->stroke, 2, 2)[3], 0.0f);
}

TEST_F(ShapeStrokeRender, RepeatsShareTilesAndNewStoredTilesRekey) {
  doc::ShapeContent shape = stroked_box_content();
  shape.cache = raster::new_surface(kRgbaF32);
  raster::write_pixel_f32(*shape.cache, 50, 50, std::vector<float>{1, 0, 0, 1});
  const auto first = render_layer_cpu(shape, kRegion, SampleFormat::U8);
  const auto again = render_layer_cpu(shape, kRegion, SampleFormat::U8);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(tile_id(first->stroke), tile_id(again->stroke));
  // The first purge reports what it dropped and the second finds nothing left. The surfaces held
  // in first keep their tiles alive through both.
  EXPECT_GT(purge_shape_stroke_cache(), 0u);
  EXPECT_EQ(purge_shape_stroke_cache(), 0u);
  raster::write_pixel_f32(*shape.cache, 51, 50, std::vector<float>{0, 1, 0, 1});
  const auto changed = render_layer_cpu(shape, kRegion, SampleFormat::U8);
  ASSERT_TRUE(changed);
  EXPECT_NE(tile_id(first->stroke), tile_id(changed->stroke));
  // The newly written green pixel lies outside the fill, so it must appear in the stroke part.
  EXPECT_EQ(pixel(changed->stroke, 51, 50), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(ShapeStrokeRender, ThirtyThirdEntryEvictsTheLeastRecentlyUsed) {
  const doc::ShapeContent shape = stroked_box_content();
  // Widths 64 to 96 give 33 different regions of the same shape, and so 33 separate cache entries.
  const auto region = [](int i) { return geom::IntRect{0, 0, 64 + i, 64}; };
  std::vector<ShapeParts> kept; // holds the tiles so their addresses stay unique
  for (int i = 0; i < 33; ++i)
    kept.push_back(*render_layer_cpu(shape, region(i), SampleFormat::U8));
  // Region 0 was the oldest entry, so adding region 32 pushed it out and it is rendered anew. That
  // in turn evicts region 1, the next oldest, and leaves region 32 in place for the check below.
  EXPECT_NE(tile_id(render_layer_cpu(shape, region(0), SampleFormat::U8)->stroke),
            tile_id(kept[0].stroke));
  EXPECT_EQ(tile_id(render_layer_cpu(shape, region(32), SampleFormat::U8)->stroke),
            tile_id(kept[32].stroke));
}

TEST_F(ShapeStrokeRender, StrokedShapePixelsSplitFillFromStroke) {
  CompositeContext context;
  context.canvas = kRegion;
  context.sample = SampleFormat::F32;
  const geom::IntRect rect{0, 0, 32, 32};
  const auto pixels =
      stroked_shape_pixels(doc::new_layer("s", stroked_box_content()), rect, context);
  ASSERT_TRUE(pixels);
  const auto at = [&](const RgbaImage &image, int x, int y) {
    // The stride 32 is the width of rect, and index 3 picks alpha.
    return image.pixels[static_cast<std::size_t>(y * 32 + x)][3];
  };
  EXPECT_EQ(at(pixels->fill, 20, 20), 1.0f);
  EXPECT_EQ(at(pixels->stroke, 20, 20), 0.0f);
  // Column 10 lies on the box's left edge, within the stroke's one-pixel inner half.
  EXPECT_GT(at(pixels->stroke, 10, 20), 0.0f);
  EXPECT_FALSE(pixels->coverage);
  // A raster layer has no stroke to split off, so the result is empty.
  EXPECT_FALSE(stroked_shape_pixels(doc::new_layer("r", doc::RasterContent{}), rect, context));
}

} // namespace
} // namespace compose
