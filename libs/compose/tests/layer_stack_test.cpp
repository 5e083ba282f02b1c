#include "compose/render_driver.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace compose {
namespace {

using color::BlendMode;
using color::ColorMode;
using color::SampleFormat;

doc::Layer solid_layer(const Pixel &p, const geom::IntRect &r, BlendMode mode = BlendMode::Normal,
                       float opacity = 1) {
  raster::Surface s = raster::new_surface(kRgbaF32);
  raster::fill_rect(s, r, p);
  doc::Layer layer = doc::new_layer("solid", doc::RasterContent{s});
  layer.blend = mode;
  layer.opacity = opacity;
  return layer;
}

doc::Document rgb_document(std::uint32_t w, std::uint32_t h,
                           SampleFormat depth = SampleFormat::F32) {
  return doc::new_document("d", w, h, ColorMode::Rgb, depth);
}

Pixel pixel_at(const RgbaImage &image, std::int32_t x, std::int32_t y) {
  return image.pixels[static_cast<std::size_t>(y - image.rect.y0) * image.width() +
                      static_cast<std::size_t>(x - image.rect.x0)];
}

void expect_near(const Pixel &a, const Pixel &b, float tol, const std::string &what) {
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(a[k], b[k], tol) << what << " channel " << k;
}

// The W3C Compositing and Blending formulas, written out from their definitions.
namespace w3c {
using C = std::array<float, 3>;
float lum(const C &c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }
C clip(C c) {
  const float l = lum(c);
  const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (float &v : c) {
    if (n < 0)
      v = l + (v - l) * l / (l - n);
    if (x > 1)
      v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}
C set_lum(C c, float l) {
  const float d = l - lum(c);
  for (float &v : c)
    v += d;
  return clip(c);
}
float hard_light(float b, float s) {
  return s <= 0.5f ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}
float separable(BlendMode m, float b, float s) {
  switch (m) {
  case BlendMode::Multiply:
    return b * s;
  case BlendMode::Screen:
    return b + s - b * s;
  case BlendMode::Overlay:
    return hard_light(s, b);
  case BlendMode::Darken:
    return std::min(b, s);
  case BlendMode::Lighten:
    return std::max(b, s);
  case BlendMode::HardLight:
    return hard_light(b, s);
  case BlendMode::Difference:
    return std::abs(b - s);
  case BlendMode::Exclusion:
    return b + s - 2 * b * s;
  case BlendMode::ColorDodge:
    return b == 0 ? 0 : s >= 1 ? 1 : std::min(1.0f, b / (1 - s));
  case BlendMode::ColorBurn:
    return b == 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0f, (1 - b) / s);
  case BlendMode::SoftLight: {
    if (s <= 0.5f)
      return b - (1 - 2 * s) * b * (1 - b);
    const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
  }
  default:
    return s;
  }
}
C blend(BlendMode m, const C &b, const C &s) {
  if (m == BlendMode::Color)
    return set_lum(s, lum(b));
  if (m == BlendMode::Luminosity)
    return set_lum(b, lum(s));
  return {separable(m, b[0], s[0]), separable(m, b[1], s[1]), separable(m, b[2], s[2])};
}
} // namespace w3c

TEST(ClosedForm, OpaqueLayersMatchTheW3cBlendFormulas) {
  const std::vector<BlendMode> modes{
      BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,   BlendMode::SoftLight,
      BlendMode::HardLight, BlendMode::Darken,     BlendMode::Lighten,   BlendMode::Difference,
      BlendMode::Exclusion, BlendMode::ColorDodge, BlendMode::ColorBurn, BlendMode::Color,
      BlendMode::Luminosity};
  const std::vector<w3c::C> backdrops{{1, 1, 1}, {0.8f, 0.3f, 0.1f}, {0.1f, 0.6f, 0.9f}};
  const std::vector<w3c::C> sources{{0.5f, 0.5f, 0.5f}, {0.2f, 0.7f, 0.4f}};
  const geom::IntRect r{0, 0, 2, 2};
  for (BlendMode mode : modes)
    for (const w3c::C &b : backdrops)
      for (const w3c::C &s : sources) {
        // 16-bit: the colour modes clip into 0..1 as W3C does (32-bit documents do not clip).
        doc::Document d = rgb_document(2, 2, SampleFormat::U16);
        d.layers.push_back(solid_layer({b[0], b[1], b[2], 1}, r));
        d.layers.push_back(solid_layer({s[0], s[1], s[2], 1}, r, mode));
        const Pixel got = render_document_full(d).pixels.front();
        const w3c::C want = w3c::blend(mode, b, s);
        expect_near(got, {want[0], want[1], want[2], 1}, 2e-5f,
                    std::string(doc::blend_mode_name(mode)));
      }
}

TEST(ClosedForm, FloatDocumentsLeaveColourModesUnclipped) {
  doc::Document d = rgb_document(2, 2);
  d.layers.push_back(solid_layer({1, 1, 1, 1}, {0, 0, 2, 2}));
  d.layers.push_back(solid_layer({0.2f, 0.7f, 0.4f, 1}, {0, 0, 2, 2}, BlendMode::Color));
  EXPECT_NEAR(render_document_full(d).pixels.front()[1], 1.183f, 1e-5);
}

// A document that exercises most of the stack: blend modes, a mask, clipping, a pass-through
// group at half opacity, Dissolve, blend-if and an excluded channel.
doc::Document busy_document() {
  doc::Document d = rgb_document(300, 200, SampleFormat::U8);
  d.layers.push_back(solid_layer({0.9f, 0.8f, 0.7f, 1}, {0, 0, 300, 200}));
  doc::Layer masked =
      solid_layer({0.1f, 0.5f, 0.9f, 0.8f}, {20, 10, 260, 180}, BlendMode::Multiply);
  masked.mask = doc::new_mask_reveal_all();
  for (int x = 0; x < 300; x += 3) {
    const float v = static_cast<float>(x) / 300;
    raster::fill_rect(masked.mask->surface, {x, 0, x + 3, 200}, {&v, 1});
  }
  d.layers.push_back(masked);
  doc::Layer clip = solid_layer({1, 0.2f, 0.2f, 1}, {0, 50, 300, 120}, BlendMode::Screen, 0.7f);
  clip.clipped = true;
  d.layers.push_back(clip);
  doc::Layer group = doc::new_layer("group", doc::GroupContent{});
  group.blend = BlendMode::PassThrough;
  group.opacity = 0.5f;
  auto &children = std::get<doc::GroupContent>(group.content).children;
  children.push_back(
      solid_layer({0.3f, 0.9f, 0.3f, 0.6f}, {100, 0, 200, 200}, BlendMode::Dissolve));
  doc::Layer excluded = solid_layer({0.2f, 0.2f, 0.2f, 1}, {150, 40, 290, 90}, BlendMode::Overlay);
  excluded.excluded_channels = 2;
  children.push_back(excluded);
  d.layers.push_back(group);
  doc::Layer blend_if = solid_layer({0.6f, 0.1f, 0.8f, 1}, {0, 100, 300, 200}, BlendMode::HardMix);
  doc::set_blend_if_channel(blend_if.blend_if.ranges, 0, {{{40, 120}, {255, 255}}, {}});
  blend_if.fill_opacity = 0.6f;
  d.layers.push_back(blend_if);
  return d;
}

bool same_bytes(const RgbaImage &a, const RgbaImage &b) {
  return a.rect == b.rect && a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(Pixel)) == 0;
}

TEST(RenderDriver, SameBytesWhateverThreadsOrTiles) {
  const doc::Document d = busy_document();
  const geom::IntRect r{0, 0, 300, 200};
  const RgbaImage many = render_document(d, r, 64);
  RgbaImage one;
  {
    const tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    one = render_document(d, r, 64);
  }
  EXPECT_TRUE(same_bytes(many, one));
  EXPECT_TRUE(same_bytes(many, render_document(d, r, 256)));
  EXPECT_TRUE(same_bytes(many, render_document(d, r, 1000))); // one tile on this thread
  // A sub-rectangle equals the same pixels of the full rendering.
  const RgbaImage part = render_document(d, {90, 30, 170, 140}, 32);
  for (std::int32_t y = 30; y < 140; y += 7)
    for (std::int32_t x = 90; x < 170; x += 5)
      ASSERT_EQ(pixel_at(part, x, y), pixel_at(many, x, y)) << x << "," << y;
}

TEST(RenderDriver, EmptyHugeAndDegenerateTileSizes) {
  doc::Document d = rgb_document(12, 9);
  d.layers.push_back(solid_layer({0.5f, 0.25f, 1, 1}, {0, 0, 12, 9}));
  const RgbaImage empty = render_document(d, {5, 5, 5, 9});
  EXPECT_TRUE(empty.pixels.empty());
  EXPECT_EQ(empty.rect, (geom::IntRect{5, 5, 5, 9}));
  const RgbaImage huge = render_document(d, {0, 0, 40000, 30000});
  EXPECT_TRUE(huge.pixels.empty());
  EXPECT_EQ(huge.rect, (geom::IntRect{}));
  const RgbaImage by_one = render_document(d, {0, 0, 12, 9}, 1);
  EXPECT_TRUE(same_bytes(by_one, render_document(d, {0, 0, 12, 9}, 0)));
  EXPECT_TRUE(same_bytes(by_one, render_document(d, {0, 0, 12, 9}, -5)));
  EXPECT_EQ(by_one.pixels[50], (Pixel{0.5f, 0.25f, 1, 1}));
  EXPECT_TRUE(render_document_full(rgb_document(0, 0)).pixels.empty());
}

TEST(RenderDriver, BadLayersRenderDefinedPixels) {
  doc::Document d = rgb_document(64, 64);
  d.layers.push_back(solid_layer({0.2f, 0.4f, 0.6f, 1}, {0, 0, 64, 64}));
  d.layers.push_back(solid_layer({1, 1, 1, 1}, {0, 0, 64, 64}, BlendMode::Screen, NAN));
  doc::Layer nan_fill = solid_layer({1, 0, 0, 1}, {0, 0, 64, 64}, BlendMode::ColorDodge);
  nan_fill.fill_opacity = NAN;
  d.layers.push_back(nan_fill);
  d.layers.push_back(solid_layer({0, 1, 0, 1}, {2147483000, 2147483000, 2147483600, 2147483640}));
  d.layers.push_back(
      solid_layer({0, 0, 1, 1}, {-2147483647, -2147483647, -2147483000, -2147483000}));
  d.layers.push_back(solid_layer({1, 1, 0, 1}, {}));
  const RgbaImage image = render_document_full(d);
  for (const Pixel &p : image.pixels)
    expect_near(p, {0.2f, 0.4f, 0.6f, 1}, 1e-6f, "bad layers change nothing");
  const RgbaImage far = render_document(d, {2147483500, 2147483500, 2147483647, 2147483647}, 64);
  ASSERT_FALSE(far.pixels.empty());
  EXPECT_EQ(far.pixels.front(), (Pixel{0, 1, 0, 1}));
  for (const Pixel &p : far.pixels)
    for (float v : p)
      ASSERT_TRUE(std::isfinite(v));
}

struct StackCase {
  const char *name;
  std::function<doc::Document()> make;
  Pixel expected; // at (1, 1)
};
void PrintTo(const StackCase &c, std::ostream *os) { *os << c.name; }

class LayerStack : public testing::TestWithParam<StackCase> {};

TEST_P(LayerStack, PixelAtOneOne) {
  const RgbaImage image = render_document_full(GetParam().make());
  expect_near(pixel_at(image, 1, 1), GetParam().expected, 1e-5f, GetParam().name);
}

const geom::IntRect kR4{0, 0, 4, 4};

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerStack,
    testing::Values(
        StackCase{"hidden base hides its clipped layers",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    d.layers.push_back(solid_layer({0, 0, 1, 1}, kR4));
                    doc::Layer base = solid_layer({1, 0, 0, 1}, kR4);
                    base.visible = false;
                    d.layers.push_back(base);
                    for (int i = 0; i < 2; ++i) {
                      doc::Layer c = solid_layer({0, 1, 0, 1}, kR4);
                      c.clipped = true;
                      d.layers.push_back(c);
                    }
                    return d;
                  },
                  {0, 0, 1, 1}},
        StackCase{"clipped layer at the bottom is its own base",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    doc::Layer c = solid_layer({0, 1, 0, 0.5f}, kR4);
                    c.clipped = true;
                    d.layers.push_back(c);
                    return d;
                  },
                  {0, 1, 0, 0.5f}},
        StackCase{"clipped layer keeps the base alpha",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    d.layers.push_back(solid_layer({1, 0, 0, 0.5f}, kR4));
                    doc::Layer c = solid_layer({0, 0, 1, 1}, kR4);
                    c.clipped = true;
                    d.layers.push_back(c);
                    return d;
                  },
                  {0, 0, 1, 0.5f}},
        StackCase{"pass-through group at half opacity ends halfway",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    d.layers.push_back(solid_layer({1, 1, 1, 1}, kR4));
                    doc::Layer g = doc::new_layer("g", doc::GroupContent{});
                    g.blend = BlendMode::PassThrough;
                    g.opacity = 0.5f;
                    std::get<doc::GroupContent>(g.content).children.push_back(
                        solid_layer({0.2f, 0.4f, 0.6f, 1}, kR4, BlendMode::Multiply));
                    d.layers.push_back(g);
                    return d;
                  },
                  {0.6f, 0.7f, 0.8f, 1}},
        StackCase{"excluded green keeps the backdrop's green",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    d.layers.push_back(solid_layer({0.3f, 0.3f, 0.3f, 1}, kR4));
                    doc::Layer l = solid_layer({0.9f, 0.9f, 0.9f, 1}, kR4);
                    l.excluded_channels = 2;
                    d.layers.push_back(l);
                    return d;
                  },
                  {0.9f, 0.3f, 0.9f, 1}},
        StackCase{"blend-if black ramp counts grey 75 as half",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    d.layers.push_back(solid_layer({0, 0, 0, 1}, kR4));
                    const float g = 75.0f / 255;
                    doc::Layer l = solid_layer({g, g, g, 1}, kR4);
                    doc::set_blend_if_channel(l.blend_if.ranges, 0, {{{50, 100}, {255, 255}}, {}});
                    d.layers.push_back(l);
                    return d;
                  },
                  {37.5f / 255, 37.5f / 255, 37.5f / 255, 1}},
        StackCase{"deep knockout shows the locked background",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    doc::Layer bg = solid_layer({1, 1, 1, 1}, kR4);
                    bg.locks.transparency = bg.locks.position = true;
                    d.layers.push_back(bg);
                    d.layers.push_back(solid_layer({1, 0, 0, 1}, kR4));
                    doc::Layer k = solid_layer({0, 0, 0, 0.5f}, kR4);
                    k.fill_opacity = 0;
                    k.advanced.knockout = doc::Knockout::Deep;
                    d.layers.push_back(k);
                    return d;
                  },
                  {1, 0.5f, 0.5f, 1}},
        StackCase{"artboard draws its black background",
                  [] {
                    doc::Document d = rgb_document(4, 4);
                    doc::GroupContent content;
                    content.artboard = doc::Artboard{{0, 0, 2, 2}, doc::ArtboardBlack{}, {}};
                    content.children.push_back(solid_layer({1, 1, 1, 1}, {3, 3, 4, 4}));
                    d.layers.push_back(doc::new_layer("board", content));
                    return d;
                  },
                  {0, 0, 0, 1}}),
    [](const auto &param_info) {
      std::string n = param_info.param.name;
      for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return n;
    });

TEST(LayerStack, PassThroughAtFullOpacityEqualsTheFlatList) {
  doc::Document flat = rgb_document(4, 4);
  flat.layers.push_back(solid_layer({0.7f, 0.2f, 0.5f, 1}, kR4));
  const doc::Layer a = solid_layer({0.3f, 0.6f, 0.9f, 0.7f}, kR4, BlendMode::Overlay);
  const doc::Layer b = solid_layer({0.5f, 0.5f, 0.1f, 1}, {0, 0, 2, 4}, BlendMode::Difference);
  doc::Document grouped = flat;
  flat.layers.push_back(a);
  flat.layers.push_back(b);
  doc::Layer g = doc::new_layer("g", doc::GroupContent{});
  g.blend = BlendMode::PassThrough;
  std::get<doc::GroupContent>(g.content).children = {a, b};
  grouped.layers.push_back(g);
  EXPECT_TRUE(same_bytes(render_document_full(flat), render_document_full(grouped)));
}

TEST(LayerStack, ArtboardHidesContentOutsideItsRectangle) {
  doc::Document d = rgb_document(4, 4);
  doc::GroupContent content;
  content.artboard = doc::Artboard{{0, 0, 2, 2}, color::Color{ColorMode::Rgb, {1, 0, 0, 0}, 0}, {}};
  content.children.push_back(solid_layer({0, 1, 0, 1}, kR4));
  d.layers.push_back(doc::new_layer("board", content));
  const RgbaImage image = render_document_full(d);
  EXPECT_EQ(pixel_at(image, 1, 1), (Pixel{0, 1, 0, 1})); // a background of alpha 0 draws nothing
  EXPECT_EQ(pixel_at(image, 3, 3), (Pixel{0, 0, 0, 0}));
}

TEST(LayerStack, AdjustmentLayerRoundsToTheDocumentPrecision) {
  for (const auto &[depth, levels] :
       {std::pair{SampleFormat::U8, 255.0f}, std::pair{SampleFormat::U16, 32768.0f}}) {
    doc::Document d = rgb_document(4, 4, depth);
    d.layers.push_back(solid_layer({0.3f, 0.123456f, 0.9f, 0.77f}, kR4));
    d.layers.push_back(doc::new_layer("adj", doc::AdjustmentContent{}));
    for (const Pixel &p : render_document_full(d).pixels)
      for (float v : p)
        EXPECT_FLOAT_EQ(v * levels, std::round(v * levels)) << levels;
  }
  doc::Document f = rgb_document(4, 4);
  f.layers.push_back(solid_layer({0.3f, 0.123456f, 0.9f, 0.77f}, kR4));
  f.layers.push_back(doc::new_layer("adj", doc::AdjustmentContent{}));
  EXPECT_FLOAT_EQ(render_document_full(f).pixels[0][1], 0.123456f);
}

TEST(LayerStack, MaskedAdjustmentMovesColourPartWayAndKeepsAlpha) {
  doc::Document d = rgb_document(4, 4);
  d.layers.push_back(solid_layer({0.2f, 0.6f, 1, 0.5f}, kR4));
  doc::Layer invert = doc::new_layer("invert", doc::AdjustmentContent{doc::Invert{}});
  invert.mask = doc::new_mask();
  const float quarter = 0.25f;
  invert.mask->surface =
      raster::new_surface_filled({ColorMode::Grayscale, SampleFormat::F32, false}, {&quarter, 1});
  d.layers.push_back(invert);
  // A layer clipped to the adjustment shows only through the adjustment's mask.
  doc::Layer clip = solid_layer({0, 0, 0, 1}, kR4);
  clip.clipped = true;
  d.layers.push_back(clip);
  const Pixel p = render_document_full(d).pixels.front();
  EXPECT_NEAR(p[0], 0.2f * 0.75f, 1e-5);
  EXPECT_NEAR(p[1], 0.6f * 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(p[3], 0.5f);
}

TEST(LayerStack, FillLayers) {
  doc::Document d = rgb_document(4, 4);
  d.layers.push_back(doc::new_layer(
      "fill", doc::FillContent{doc::SolidFill{color::Color{ColorMode::Rgb, {0, 1, 0, 0}, 0.5f}}}));
  doc::PatternFill missing;
  missing.id = "nope";
  d.layers.push_back(doc::new_layer("pattern", doc::FillContent{missing}));
  EXPECT_EQ(render_document_full(d).pixels[5], (Pixel{0, 1, 0, 0.5f}));
}

TEST(LayerStack, DissolveCoversAboutHalfAtHalfAlphaTheSameWayEachTime) {
  doc::Document d = rgb_document(100, 100);
  d.layers.push_back(solid_layer({1, 0, 0, 0.5f}, {0, 0, 100, 100}, BlendMode::Dissolve));
  const RgbaImage a = render_document_full(d);
  int covered = 0;
  for (const Pixel &p : a.pixels) {
    ASSERT_TRUE(p[3] == 0 || p[3] == 1);
    covered += p[3] == 1 ? 1 : 0;
  }
  EXPECT_NEAR(covered, 5000, 300);
  EXPECT_TRUE(same_bytes(a, render_document(d, {0, 0, 100, 100}, 16)));
}

TEST(RenderEntry, RegionRenderingIgnoresTheDocument) {
  const doc::Layer l =
      solid_layer({0.25f, 0.5f, 0.75f, 1}, {0, 0, 8, 8}, BlendMode::Multiply, 0.5f);
  const RgbaImage image = render_region_rgba_f32(l, {2, 2, 6, 6});
  ASSERT_EQ(image.pixels.size(), 16u);
  EXPECT_EQ(image.pixels[0], (Pixel{0.25f, 0.5f, 0.75f, 0.5f}));
}

TEST(RenderEntry, LayerInDocumentSkipsChannelInks) {
  doc::Document d = doc::new_document("m", 4, 4, ColorMode::Multichannel, SampleFormat::U8);
  doc::Channel ink;
  ink.surface = raster::new_surface({ColorMode::Grayscale, SampleFormat::U8, false});
  const float one = 1;
  raster::fill_rect(ink.surface, kR4, {&one, 1});
  d.channels.push_back(ink);
  d.layers.push_back(solid_layer({1, 1, 1, 0.5f}, {0, 0, 2, 2}));
  const RgbaImage full = render_document_full(d);
  expect_near(pixel_at(full, 3, 3), {0, 0, 0, 1}, 1e-6f, "ink of density 1 is black");
  expect_near(pixel_at(full, 1, 1), {0.5f, 0.5f, 0.5f, 1}, 1e-6f, "layer over the ink");
  const RgbaImage alone = render_layer_in_document(d, d.layers.back(), kR4);
  EXPECT_EQ(pixel_at(alone, 1, 1), (Pixel{1, 1, 1, 0.5f}));
  EXPECT_EQ(pixel_at(alone, 3, 3), (Pixel{0, 0, 0, 0}));
}

} // namespace
} // namespace compose
