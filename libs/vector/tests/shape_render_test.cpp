#include "vector/shape_render.hpp"

#include "path_builders.hpp"
#include "raster/region.hpp"
#include "vector/coverage.hpp"
#include "vector/stroke.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using doc::ShapeContent;
using geom::IntRect;
using vector_test::path_of;
using vector_test::square;

doc::Fill solid(float r, float g, float b) {
  return doc::SolidFill{{ColorMode::Rgb, {r, g, b, 0}, 1}};
}

ShapeContent shape(doc::Path path, std::optional<doc::Fill> fill = solid(0, 0, 1)) {
  ShapeContent s;
  s.path = std::move(path);
  s.fill = std::move(fill);
  return s;
}

doc::ShapeStroke stroke(float width, doc::StrokeAlign align, float opacity = 1) {
  doc::ShapeStroke s;
  s.width = width;
  s.align = align;
  s.opacity = opacity;
  s.paint = solid(1, 0, 0);
  return s;
}

// Alpha of the rendered pixel at (x, y).
float alpha_at(const std::vector<float> &rgba, const IntRect &r, int x, int y) {
  return rgba[static_cast<std::size_t>(4 * ((y - r.y0) * r.width() + (x - r.x0)) + 3)];
}

TEST(ShapeRenderPlan, WhatGetsDrawn) {
  const IntRect clip{0, 0, 100, 100};
  EXPECT_FALSE(
      vector::shape_render_plan(shape(path_of({square(10, 10, 20, 20)}), std::nullopt), 0.01, clip)
          .bounds);
  ShapeContent s = shape(path_of({square(10, 10, 20, 20)}), std::nullopt);
  for (const auto &[w, o] : {std::pair{0.0f, 1.0f}, std::pair{4.0f, 0.0f}}) {
    s.stroke = stroke(w, doc::StrokeAlign::Center, o);
    EXPECT_FALSE(vector::shape_render_plan(s, 0.01, clip).stroke);
  }
  s.stroke = stroke(4, doc::StrokeAlign::Center, 3);
  const auto plan = vector::shape_render_plan(s, 0.01, clip);
  EXPECT_FLOAT_EQ(plan.stroke_opacity, 1);
  EXPECT_EQ(plan.bounds, (IntRect{8, 8, 23, 23}));
  ShapeContent inverted = shape(path_of({square(10, 10, 20, 20)}, doc::FillRule::NonZero, true));
  EXPECT_EQ(vector::shape_render_plan(inverted, 0.01, clip).bounds, vector::kWholePlane);
}

TEST(ShapeRenderPlan, StrokeAlignment) {
  const IntRect r{0, 0, 40, 40};
  struct Case {
    doc::StrokeAlign align;
    float inside, outside; // alpha 1.5 px inside and 1.5 px outside the edge x = 10
  };
  for (const Case c : {Case{doc::StrokeAlign::Inside, 1, 0}, Case{doc::StrokeAlign::Outside, 0, 1},
                       Case{doc::StrokeAlign::Center, 1, 1}}) {
    ShapeContent s = shape(path_of({square(10, 10, 30, 30)}), std::nullopt);
    s.stroke = stroke(4, c.align);
    const auto rgba = vector::render_shape_rgba(vector::shape_render_plan(s, 0.01, r), r);
    EXPECT_FLOAT_EQ(alpha_at(rgba, r, 11, 20), c.inside);
    EXPECT_FLOAT_EQ(alpha_at(rgba, r, 8, 20), c.outside);
    // Inside and Outside reach 4 px from the edge, Center 2 px.
    const bool centred = c.align == doc::StrokeAlign::Center;
    EXPECT_FLOAT_EQ(alpha_at(rgba, r, 13, 20), c.inside > 0 && !centred ? 1 : 0);
    EXPECT_FLOAT_EQ(alpha_at(rgba, r, 6, 20), c.outside > 0 && !centred ? 1 : 0);
  }
  // An open subpath anywhere turns Inside into Center.
  ShapeContent open =
      shape(path_of({square(10, 10, 30, 30), vector_test::polygon({{0, 0}, {1, 0}}, false)}),
            std::nullopt);
  open.stroke = stroke(4, doc::StrokeAlign::Inside);
  const auto rgba = vector::render_shape_rgba(vector::shape_render_plan(open, 0.01, r), r);
  EXPECT_FLOAT_EQ(alpha_at(rgba, r, 8, 20), 1);
  EXPECT_FALSE(vector::shape_render_plan(open, 0.01, r).stroke_clip);
}

TEST(ShapeRenderPlan, DashesScaleWithWidthNotWithTheDoubling) {
  ShapeContent s = shape(path_of({square(10, 10, 50, 50)}), std::nullopt);
  s.stroke = stroke(2, doc::StrokeAlign::Inside);
  s.stroke->dashes = {3, 1};
  s.stroke->dash_offset = 0.5f;
  const auto plan = vector::shape_render_plan(s, 0.01, {0, 0, 64, 64});
  vector::StrokeParams want;
  want.width = 4;
  want.dashes = {6, 2};
  want.dash_offset = 1;
  want.miter_limit = s.stroke->miter_limit;
  EXPECT_EQ(plan.stroke->edges, vector::stroke_to_edges(s.path, want, 0.01));
}

TEST(RenderShapeRgba, StrokeOverFillAndOverNothing) {
  const IntRect r{0, 0, 30, 30};
  ShapeContent s = shape(path_of({square(5, 5, 25, 25)}));
  s.stroke = stroke(4, doc::StrokeAlign::Center, 0.5f);
  const auto rgba = vector::render_shape_rgba(vector::shape_render_plan(s, 0.01, r), r);
  const auto px = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(4 * (y * r.width() + x));
    return std::array<float, 4>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  };
  EXPECT_EQ(px(6, 15), (std::array<float, 4>{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(px(3, 15), (std::array<float, 4>{1, 0, 0, 0.5f}));
  EXPECT_EQ(px(15, 15), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(px(0, 15), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(
      vector::render_shape_rgba(vector::shape_render_plan(s, 0.01, r), {3, 3, 3, 9}).empty());
}

TEST(RasterizePath, TilesAndClipping) {
  const PixelFormat rgba8{ColorMode::Rgb, SampleFormat::U8, true};
  const IntRect doc_rect{0, 0, 600, 600};
  const auto outside =
      vector::rasterize_path_to_surface(shape(path_of({square(700, 0, 800, 50)})), rgba8, doc_rect);
  EXPECT_TRUE(outside.tiles.empty());
  const auto inside =
      vector::rasterize_path_to_surface(shape(path_of({square(10, 10, 50, 50)})), rgba8, doc_rect);
  EXPECT_EQ(inside.tiles.size(), 1u);
  // Across tile borders, patches never straddle them: four tiles for a square round (256, 256).
  const auto across = vector::rasterize_path_to_surface(
      shape(path_of({square(200, 200, 300, 300)})), rgba8, doc_rect);
  EXPECT_EQ(across.tiles.size(), 4u);
  std::vector<float> px(4);
  raster::read_pixel_f32(across, 256, 256, px);
  EXPECT_EQ(px, (std::vector<float>{0, 0, 1, 1}));
  raster::read_pixel_f32(across, 199, 250, px);
  EXPECT_EQ(px, (std::vector<float>{0, 0, 0, 0}));
  // Inverted: the whole clip but the hole.
  const auto inv = vector::rasterize_path_to_surface(
      shape(path_of({square(10, 10, 50, 50)}, doc::FillRule::NonZero, true)), rgba8,
      {0, 0, 300, 300});
  EXPECT_EQ(inv.tiles.size(), 4u);
  raster::read_pixel_f32(inv, 299, 299, px);
  EXPECT_EQ(px[3], 1);
  raster::read_pixel_f32(inv, 300, 5, px);
  EXPECT_EQ(px[3], 0);
  raster::read_pixel_f32(inv, 20, 20, px);
  EXPECT_EQ(px[3], 0);
}

TEST(RasterizePath, ColourModesAndFormatsWithoutAlpha) {
  const auto half = shape(path_of({square(0.5, 0, 4, 4)}, doc::FillRule::NonZero), solid(1, 1, 1));
  std::vector<float> px(4);
  const auto grey = vector::rasterize_path_to_surface(
      half, {ColorMode::Grayscale, SampleFormat::F32, false}, {0, 0, 8, 8});
  px.resize(1);
  raster::read_pixel_f32(grey, 0, 1, px);
  EXPECT_FLOAT_EQ(px[0], 1); // partial coverage, full colour
  const auto lab = vector::rasterize_path_to_surface(
      half, {ColorMode::Lab, SampleFormat::F32, true}, {0, 0, 8, 8});
  px.resize(4);
  raster::read_pixel_f32(lab, 2, 2, px);
  EXPECT_NEAR(px[0], 1, 1e-4);
  EXPECT_NEAR(px[1], 128.0 / 255, 1e-4);
  EXPECT_NEAR(px[2], 128.0 / 255, 1e-4);
  EXPECT_FLOAT_EQ(px[3], 1);
}

} // namespace
