// Compositing a stroke into a surface: opacity as a ceiling, erasing, the selection as a limit,
// transparency kept exactly, untouched pixels left bit for bit, and the rectangles reported.

#include "paint/stroke_composite.hpp"
#include "paint/stroke_into_layer.hpp"

#include "paint_test_surfaces.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using paint_test::rgba_at;

// Strokes are painted on small surfaces and single pixels are read back and compared with blends
// worked out by hand. Most tests call render_stroke_on_surface, which does the whole job in one
// call; the last two keep a StrokeRenderer, fill it with render_and_flush and then composite its
// tiles from an unchanged base into a target. Base colours are chosen so that one channel shows
// the amount of paint directly.
paint::BrushSettings red_brush(float size) {
  paint::BrushSettings brush;
  brush.size = size;
  brush.pressure_size = false;
  brush.spacing = 0.1f;
  brush.color = {1, 0, 0, 1};
  return brush;
}

std::vector<paint::StrokePoint> line(double x0, double y0, double x1, double y1) {
  paint::StrokePoint a, b;
  a.x = x0;
  a.y = y0;
  b.x = x1;
  b.y = y1;
  return {a, b};
}

TEST(StrokeComposite, OpacityCapsPaintHoweverManyDabsOverlap) {
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {0, 0, 1, 1});
  paint::BrushSettings brush = red_brush(20);
  brush.opacity = 0.5f;
  // Spacing of 1 % stacks a hundred dabs on every pixel of the line.
  brush.spacing = 0.01f;
  paint::render_stroke_on_surface(layer, brush, line(30, 30, 60, 30), nullptr, false, 1);
  // Red at 0.5 over opaque blue leaves half of each colour. If every dab were blended into the
  // layer on its own, red would climb towards 1.
  const auto px = rgba_at(layer, 45, 30);
  EXPECT_FLOAT_EQ(px[0], 0.5f);
  EXPECT_FLOAT_EQ(px[2], 0.5f);
  EXPECT_FLOAT_EQ(px[3], 1.0f);
}

TEST(StrokeComposite, UntouchedPixelsKeepTheirBaseValueExactly) {
  raster::Surface layer = paint_test::filled(paint_test::kRgba8, {0.2f, 0.4f, 0.6f, 1});
  // A separate copy is kept because the stroke changes the layer in place.
  const raster::Surface before = layer;
  const geom::IntRect painted = paint::render_stroke_on_surface(
      layer, red_brush(10), line(20, 20, 40, 20), nullptr, false, 1);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (x < painted.x0 || x >= painted.x1 || y < painted.y0 || y >= painted.y1) {
        ASSERT_EQ(rgba_at(layer, x, y), rgba_at(before, x, y)) << x << "," << y;
      }
  // Shows that paint really landed; without this, a stroke that did nothing would pass the loop
  // above.
  EXPECT_EQ(rgba_at(layer, 30, 20)[0], 1.0f);
}

TEST(StrokeComposite, ReportsTheStrokeBoundsAndNothingForNoPoints) {
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {0, 0, 0, 0});
  paint::BrushSettings brush = red_brush(10);
  brush.aliased = true;  // bounds are the dab's radius plus one pixel
  brush.spacing = 0.25f; // steps of exactly 2.5 px end on the last point
  const geom::IntRect r =
      paint::render_stroke_on_surface(layer, brush, line(20, 20, 40, 20), nullptr, false, 1);
  // The radius of 5 plus one pixel gives 6 on each side. The right and bottom edges are exclusive
  // and so lie one further, which makes the rectangle 14..47 by 14..27.
  EXPECT_EQ(r, (geom::IntRect{20 - 6, 20 - 6, 40 + 7, 20 + 7}));
  EXPECT_EQ(paint::render_stroke_on_surface(layer, brush, {}, nullptr, false, 1), geom::IntRect{});
}

TEST(StrokeComposite, ErasingScalesAlphaOnly) {
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {0.2f, 0.4f, 0.6f, 1});
  paint::BrushSettings brush = red_brush(20);
  brush.erase = true;
  brush.opacity = 0.25f;
  // The two points almost coincide, so the stroke amounts to a single spot at (50, 50).
  paint::render_stroke_on_surface(layer, brush, line(50, 50, 50.0001, 50), nullptr, false, 1);
  const auto px = rgba_at(layer, 50, 50);
  // An opacity of 0.25 removes a quarter of the alpha, 1 * (1 - 0.25) = 0.75, while the colour
  // samples stay as they were.
  EXPECT_FLOAT_EQ(px[3], 0.75f);
  EXPECT_FLOAT_EQ(px[0], 0.2f);
  // With the preserve-transparency argument set, the same eraser changes nothing. Otherwise alpha
  // would drop again, to 0.5625.
  paint::render_stroke_on_surface(layer, brush, line(50, 50, 50.0001, 50), nullptr, true, 1);
  EXPECT_FLOAT_EQ(rgba_at(layer, 50, 50)[3], 0.75f);
}

TEST(StrokeComposite, PreserveTransparencyKeepsAlphaExactly) {
  raster::Surface layer = raster::new_surface(paint_test::kRgbaF32);
  raster::fill_rect(layer, {0, 0, 40, 128}, std::vector<float>{0, 0, 1, 0.6f});
  // Right of x = 40 the layer is transparent.
  for (const auto mode : {color::BlendMode::Normal, color::BlendMode::Multiply}) {
    // Each mode starts from a fresh copy, so the paint of one does not feed into the other.
    raster::Surface target = layer;
    paint::BrushSettings brush = red_brush(30);
    brush.mode = mode;
    // The stroke runs from 20 to 70 and so crosses the edge at x = 40, covering both
    // half-transparent and empty pixels.
    paint::render_stroke_on_surface(target, brush, line(20, 64, 70, 64), nullptr, true, 1);
    for (int x = 10; x < 80; ++x) {
      const auto before = rgba_at(layer, x, 64);
      const auto after = rgba_at(target, x, 64);
      ASSERT_EQ(after[3], before[3]) << x;
      // Where alpha is zero the hidden colour samples must survive as well, not just the alpha.
      if (before[3] == 0) {
        ASSERT_EQ(after, before) << x;
      }
    }
    // Guards against passing because nothing was painted: inside the filled part the colour has to
    // change.
    EXPECT_NE(rgba_at(target, 30, 64), rgba_at(layer, 30, 64));
  }
}

TEST(StrokeComposite, TheSelectionLimitsThePaint) {
  // On opaque black the red channel equals the paint that got through, so the checks below read
  // the selection's values 1, 0.5 and 0 directly.
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {0, 0, 0, 1});
  raster::Surface selection = raster::new_surface(paint_test::kGreyF32);
  raster::fill_rect(selection, {0, 0, 50, 128}, std::vector<float>{1});
  raster::fill_rect(selection, {50, 0, 60, 128}, std::vector<float>{0.5f});
  paint::render_stroke_on_surface(layer, red_brush(20), line(20, 64, 100, 64), &selection, false,
                                  1);
  EXPECT_FLOAT_EQ(rgba_at(layer, 40, 64)[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba_at(layer, 55, 64)[0], 0.5f);
  EXPECT_FLOAT_EQ(rgba_at(layer, 80, 64)[0], 0.0f);
}

TEST(StrokeComposite, WetEdgesPaintTheRimDarkerThanTheMiddle) {
  // Black paint on white leaves 1 minus the paint amount in each colour channel, so a lower
  // reading means more paint. The brush radius is 20, which puts x = 64 + 18 just inside the rim.
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {1, 1, 1, 1});
  paint::BrushSettings brush = red_brush(40);
  brush.wet_edges = true;
  brush.color = {0, 0, 0, 1};
  paint::render_stroke_on_surface(layer, brush, line(64, 64, 64.0001, 64), nullptr, false, 1);
  EXPECT_FLOAT_EQ(paint_test::rgba_at(layer, 64, 64)[0], 0.5f); // half the paint in the middle
  EXPECT_LT(paint_test::rgba_at(layer, 64 + 18, 64)[0], 0.25f); // near full paint at the rim
}

TEST(StrokeComposite, OnlyDirtyTilesAreWrittenAgain) {
  raster::Surface layer = paint_test::filled(paint_test::kRgbaF32, {0, 0, 0, 1});
  // The base stays as it was before the stroke, and the composite is written to the layer from it.
  const raster::Surface base = layer;
  paint::StrokeRenderer renderer =
      paint::stroke_renderer_new(red_brush(10), paint_test::kRgbaF32, 1);
  paint::render_and_flush(renderer, line(10, 10, 30, 10));
  // The first call reports the whole stroke and uses up the dirty tiles. The second finds none
  // left and returns an empty rectangle, although the coverage is still in the renderer.
  EXPECT_EQ(paint::apply_stroke_to_surface(renderer, base, layer, nullptr, false, false),
            renderer.tiles.bounds);
  EXPECT_EQ(paint::apply_stroke_to_surface(renderer, base, layer, nullptr, false, false),
            geom::IntRect{});
}

TEST(StrokeComposite, OverlappingRenderersPaintTheStrongerCoverage) {
  const raster::Surface base = paint_test::filled(paint_test::kRgbaF32, {0, 0, 0, 1});
  raster::Surface target = base;
  paint::BrushSettings brush = red_brush(20);
  brush.opacity = 0.6f;
  paint::StrokeRenderer a = paint::stroke_renderer_new(brush, paint_test::kRgbaF32, 1);
  paint::StrokeRenderer b = paint::stroke_renderer_new(brush, paint_test::kRgbaF32, 1);
  paint::render_and_flush(a, line(20, 64, 100, 64));
  paint::render_and_flush(b, line(60, 20, 60, 100));
  paint::LiveSymmetry live;
  // The list holds plain pointers, so both renderers have to outlive the call.
  std::vector<paint::StrokeRenderer *> renderers{&a, &b};
  paint::render_stroke_into_layer(renderers, live, true, base, target, nullptr, false);
  // The strokes cross at (60, 64). The stronger coverage of the two is 0.6; blending one over the
  // other would give 0.6 + 0.4 * 0.6 = 0.84.
  EXPECT_FLOAT_EQ(rgba_at(target, 60, 64)[0], 0.6f);
  // Only the horizontal stroke reaches this pixel, so the crossing must match it.
  EXPECT_FLOAT_EQ(rgba_at(target, 30, 64)[0], 0.6f);
}

} // namespace
