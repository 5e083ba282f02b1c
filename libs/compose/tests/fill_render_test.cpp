#include "compose/fill_render.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

doc::Color rgb(float r, float g, float b, float a = 1) {
  return doc::Color{color::ColorMode::Rgb, {r, g, b, 0}, a};
}

TEST(FillRender, CmykSurfaces) {
  const geom::IntRect rect{3, 4, 40, 30};
  EXPECT_FALSE(compose::render_fill_surface(doc::Fill{doc::PatternFill{}}, rect, rect,
                                            color::SampleFormat::U8));
  const auto solid = compose::render_fill_surface(doc::Fill{doc::SolidFill{rgb(1, 0, 0, 0.5f)}},
                                                  rect, rect, color::SampleFormat::U16);
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->format,
            (color::PixelFormat{color::ColorMode::Cmyk, color::SampleFormat::U16, true}));
  const auto px = raster::read_rect_f32(*solid, rect);
  for (std::size_t i = 4; i < px.size(); i += 5)
    ASSERT_NEAR(px[i], 0.5f, 1e-4f);
  EXPECT_EQ(raster::read_rect_f32(*solid, {0, 0, 1, 1})[4], 0.0f); // outside the rect
  // Red in CMYK: magenta and yellow ink, little cyan.
  EXPECT_GT(px[1], 0.5f);
  EXPECT_LT(px[0], 0.2f);

  doc::GradientFill g;
  g.stops = {{0, rgb(1, 1, 1)}, {1, rgb(0, 0, 0)}};
  const auto grad =
      compose::render_fill_surface(doc::Fill{g}, rect, rect, color::SampleFormat::F32);
  ASSERT_TRUE(grad);
  const auto gp = raster::read_rect_f32(*grad, rect);
  const std::size_t last = static_cast<std::size_t>(rect.width() - 1) * 5;
  EXPECT_LT(gp[3], 0.05f);       // white: no black ink
  EXPECT_GT(gp[last + 3], 0.5f); // black end: black ink
  EXPECT_EQ(gp[4], 1.0f);
  const auto empty =
      compose::render_fill_surface(doc::Fill{g}, {5, 5, 5, 9}, rect, color::SampleFormat::U8);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->tiles.empty());
}

doc::Layer gradient_layer(bool align) {
  doc::GradientFill g;
  g.align = align;
  doc::Layer layer = doc::new_layer("fill", doc::FillContent{doc::Fill{g}});
  doc::Mask mask = doc::new_mask(); // hides everything outside its painted tiles
  const std::vector<float> white(10 * 5, 1.0f);
  raster::write_rect_f32(mask.surface, {20, 30, 30, 35}, white);
  layer.mask = mask;
  return layer;
}

doc::VectorMask box_mask(double x0, double y0, double x1, double y1, bool inverted) {
  doc::Subpath sp;
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    sp.knots.push_back({{x, y}, {x, y}, {x, y}});
  doc::VectorMask vm;
  vm.path.subpaths = {sp};
  vm.path.inverted = inverted;
  return vm;
}

TEST(FillRender, MaskClipRect) {
  const geom::IntRect rect{0, 0, 100, 100};
  EXPECT_EQ(compose::mask_clip_rect(gradient_layer(false), rect), rect);
  EXPECT_EQ(compose::mask_clip_rect(gradient_layer(true), rect), (geom::IntRect{20, 30, 30, 35}));
  // No overlap: the rect stays.
  EXPECT_EQ(compose::mask_clip_rect(gradient_layer(true), {50, 50, 60, 60}),
            (geom::IntRect{50, 50, 60, 60}));
  // A revealing default pixel never narrows; neither does a disabled mask.
  doc::Layer reveal = gradient_layer(true);
  reveal.mask->surface.default_pixel.assign(reveal.mask->surface.default_pixel.size(), 0xFF);
  EXPECT_EQ(compose::mask_clip_rect(reveal, rect), rect);
  doc::Layer disabled = gradient_layer(true);
  disabled.mask->enabled = false;
  EXPECT_EQ(compose::mask_clip_rect(disabled, rect), rect);
  // Vector masks narrow to their rounded-out path bounds unless inverted.
  doc::Layer shape = doc::new_layer("raster", doc::RasterContent{});
  shape.vector_mask = box_mask(10.5, 12.2, 40.1, 50.9, false);
  EXPECT_EQ(compose::mask_clip_rect(shape, rect), (geom::IntRect{10, 12, 41, 51}));
  shape.vector_mask = box_mask(10.5, 12.2, 40.1, 50.9, true);
  EXPECT_EQ(compose::mask_clip_rect(shape, rect), rect);
}

} // namespace
