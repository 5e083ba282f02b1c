#include "compose/composite_color.hpp"
#include "compose/merged.hpp"
#include "compose/reduced.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

doc::Layer solid(const Pixel &p, const geom::IntRect &r) {
  raster::Surface s = raster::new_surface(kRgbaF32);
  raster::fill_rect(s, r, p);
  return doc::new_layer("solid", doc::RasterContent{s});
}

doc::Document document(std::uint32_t w, std::uint32_t h) {
  return doc::new_document("d", w, h, ColorMode::Rgb, SampleFormat::F32);
}

TEST(RenderView, BoxFilterWeightsColourByAlphaAndAveragesAlphaOverTheBox) {
  doc::Document d = document(10, 10);
  d.layers.push_back(solid({1, 0, 0, 1}, {0, 0, 2, 2}));   // 4 of the 9 pixels of box (0, 0)
  d.layers.push_back(solid({0, 0, 1, 1}, {6, 6, 10, 10})); // the whole 4 x 4 box (2, 2)
  const RgbaImage v = render_view(d, {0, 0, 10, 10}, 3, 3);
  ASSERT_EQ(v.rect, (geom::IntRect{0, 0, 3, 3}));
  EXPECT_FLOAT_EQ(v.pixels[0][0], 1);
  EXPECT_FLOAT_EQ(v.pixels[0][3], 4.0f / 9);
  EXPECT_EQ(v.pixels[1], (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(v.pixels[8], (Pixel{0, 0, 1, 1}));
  // A window over source column 7, row 7 gives just the output pixel whose box holds it.
  const RgbaImage w = render_view(d, {0, 0, 10, 10}, 3, 3, geom::IntRect{7, 7, 8, 8});
  ASSERT_EQ(w.rect, (geom::IntRect{2, 2, 3, 3}));
  EXPECT_EQ(w.pixels[0], (Pixel{0, 0, 1, 1}));
}

TEST(RenderView, EdgeSizesAndWindows) {
  doc::Document d = document(10, 10);
  d.layers.push_back(solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 10, 10}));
  EXPECT_EQ(render_view(d, {0, 0, 10, 10}, 0, 4).rect, (geom::IntRect{0, 0, 1, 4}));
  const RgbaImage outside = render_view(d, {0, 0, 10, 10}, 5, 5, geom::IntRect{20, 20, 30, 30});
  EXPECT_TRUE(outside.pixels.empty());
  EXPECT_EQ(outside.rect, (geom::IntRect{}));
  EXPECT_EQ(render_view(d, {3, 3, 3, 9}, 4, 4).rect, (geom::IntRect{0, 0, 1, 4}));
  const RgbaImage same = render_view(d, {2, 2, 8, 8}, 6, 6);
  EXPECT_EQ(same.rect, (geom::IntRect{0, 0, 6, 6}));
  EXPECT_EQ(same.pixels, render_document(d, {2, 2, 8, 8}).pixels);
  EXPECT_EQ(render_view(d, {0, 0, 10, 10}, 50, 50).rect, (geom::IntRect{0, 0, 10, 10}));
}

TEST(Thumbnail, FitsTheLongSideWithoutEnlarging) {
  struct Case {
    std::uint32_t w, h, side, ow, oh;
  };
  for (const Case c :
       {Case{400, 300, 25, 25, 19}, Case{400, 300, 8000, 400, 300}, Case{1, 10000, 100, 1, 100}}) {
    const RgbaImage t = render_thumbnail(document(c.w, c.h), c.side);
    EXPECT_EQ(t.width(), c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(t.height(), c.oh) << c.w << "x" << c.h;
  }
  const Rgba8Image bytes = thumbnail_rgba8(document(40, 20), 10);
  EXPECT_EQ(bytes.width, 10u);
  EXPECT_EQ(bytes.height, 5u);
  EXPECT_EQ(bytes.bytes.size(), 200u);
}

TEST(Downsample, KeepsTheTopLeftPixelOfEachBlock) {
  const color::PixelFormat grey{ColorMode::Grayscale, SampleFormat::U8, false};
  raster::Surface s = raster::new_surface(grey);
  for (int y = -3; y < 5; ++y)
    for (int x = -3; x < 5; ++x) {
      const float v = static_cast<float>((x + 4) * 10 + y + 4) / 255;
      raster::fill_rect(s, {x, y, x + 1, y + 1}, {&v, 1});
    }
  const raster::Surface r = downsample_surface(s, 2);
  EXPECT_EQ(raster::content_bounds(r), (geom::IntRect{-1, -1, 3, 3}));
  std::vector<float> px(1);
  raster::read_pixel_f32(r, -1, -1, px);
  EXPECT_NEAR(px[0] * 255, 2 * 10 + 2, 1e-3); // source (-2, -2)
  raster::read_pixel_f32(r, -2, -2, px);
  EXPECT_EQ(px[0], 0); // source (-4, -4) lies outside the painted pixels
  EXPECT_EQ(raster::content_bounds(downsample_surface(s, 1)), raster::content_bounds(s));
  EXPECT_TRUE(downsample_surface(raster::new_surface(grey), 3).tiles.empty());
}

TEST(Downsample, LayerPlacementsScaleWithTheFactor) {
  doc::GroupContent group;
  group.artboard = doc::Artboard{{-3, 1, 5, 7}, doc::ArtboardWhite{}, {}};
  doc::SmartContent smart;
  smart.transform.m = {1, 0, 0, 1, 100, 50};
  group.children.push_back(doc::new_layer("smart", smart));
  doc::Layer layer = doc::new_layer("board", group);
  downsample_layer(layer, 2);
  const auto &g = std::get<doc::GroupContent>(layer.content);
  EXPECT_EQ(g.artboard->rect, (geom::IntRect{-1, 1, 3, 4}));
  doc::Layer child = g.children.front();
  downsample_layer(child, 2);
  const auto &m = std::get<doc::SmartContent>(child.content).transform.m;
  EXPECT_DOUBLE_EQ(m[4], 25);
  EXPECT_DOUBLE_EQ(m[5], 12.5);
}

TEST(ReducedCopy, HalvesSizeRoundingUp) {
  doc::Document d = document(11, 7);
  d.layers.push_back(solid({1, 0, 0, 1}, {0, 0, 11, 7}));
  const doc::Document r = reduced_document_copy(d, 2);
  EXPECT_EQ(r.size, (doc::DocumentSize{6, 4}));
  EXPECT_EQ(render_document_full(r).pixels.back(), (Pixel{1, 0, 0, 1}));
}

TEST(Flatten, TransparentAreasCostNoTilesAndABackgroundMakesThemOpaque) {
  doc::Document d = document(600, 300);
  d.layers.push_back(solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 100, 100}));
  const color::PixelFormat rgba8{ColorMode::Rgb, SampleFormat::U8, true};
  const raster::Surface plain = stamp_visible(d, rgba8);
  EXPECT_EQ(plain.tiles.size(), 1u);
  const raster::Surface white = stamp_visible(d, rgba8, std::array<float, 3>{1, 1, 1});
  std::vector<float> px(4);
  raster::read_pixel_f32(white, 500, 200, px);
  EXPECT_EQ(px, (std::vector<float>{1, 1, 1, 1}));
  raster::read_pixel_f32(white, 50, 50, px);
  EXPECT_NEAR(px[2], 0.6f, 1.0f / 255);
  const raster::Surface empty = flatten_to_surface(d, {5, 5, 5, 5}, rgba8);
  EXPECT_TRUE(empty.tiles.empty());
  EXPECT_EQ(empty.default_pixel, (std::vector<std::uint8_t>(4, 0)));
}

// A band of many conversion chunks: the flattened samples are the rendered pixels laid onto the
// background and converted one by one, whatever the target mode.
TEST(Flatten, ChunkedConversionEqualsThePixelByPixelOne) {
  doc::Document d = document(400, 170);
  d.layers.push_back(solid({0.9f, 0.3f, 0.1f, 0.6f}, {0, 0, 260, 170}));
  d.layers.push_back(solid({0.1f, 0.5f, 0.8f, 0.8f}, {120, 20, 400, 150}));
  const geom::IntRect rect = doc::canvas_rect(d);
  const RgbaImage rendered = render_document(d, rect);
  for (const ColorMode mode :
       {ColorMode::Rgb, ColorMode::Grayscale, ColorMode::Cmyk, ColorMode::Lab})
    for (const bool alpha : {false, true})
      for (const Background background : {Background{}, Background{{0.5f, 0.25f, 0.75f}}}) {
        const color::PixelFormat format{mode, SampleFormat::F32, alpha};
        const raster::Surface flat = flatten_to_surface(d, rect, format, background);
        RgbaImage pixels = background ? render_rgb8_for_output(rendered, *background) : rendered;
        std::vector<float> expected(pixels.pixels.size() * format.samples_per_pixel(), 0.0f);
        const std::vector<float> zero(format.samples_per_pixel(), 0.0f);
        rgba_to_document_pixels(pixels.pixels, expected, format, zero);
        EXPECT_TRUE(raster::read_rect_f32(flat, rect) == expected)
            << static_cast<int>(mode) << " alpha " << alpha << " background "
            << background.has_value();
      }
}

TEST(OutputPixels, OntoColourAndToBytes) {
  RgbaImage image = new_rgba_image({0, 0, 200, 100}, {0.2f, 0.4f, 0.6f, 0.5f});
  const RgbaImage out = render_rgb8_for_output(image, {1, 1, 1});
  EXPECT_NEAR(out.pixels[0][0], 0.6f, 1e-6);
  EXPECT_NEAR(out.pixels[0][2], 0.8f, 1e-6);
  EXPECT_EQ(out.pixels[0][3], 1);
  image.pixels.back() = {1, 0, 0.5f, 1};
  const Rgba8Image bytes = rgba_f32_to_rgba8(image);
  ASSERT_EQ(bytes.bytes.size(), 80000u);
  EXPECT_EQ(bytes.bytes[0], 51);
  EXPECT_EQ(bytes.bytes[3], 128);
  EXPECT_EQ(bytes.bytes[79998], 128);
}

} // namespace
} // namespace compose
