// The row-by-row road for stacks of plain layers must give the bytes of the general layer-stack
// road, and must leave every document it cannot render exactly to that road.
#include "plain_stack.hpp"

#include "compose/render_driver.hpp"
#include "compose/render_entry.hpp"

#include "doc/mask.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace compose {
namespace {

using color::BlendMode;
using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;

constexpr PixelFormat kRgba8{ColorMode::Rgb, SampleFormat::U8, true};

// Deterministic bytes with every code in every channel, transparent and opaque runs included.
std::vector<std::uint8_t> noise_bytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t h = seed * 0x9E3779B9u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    bytes[i] = static_cast<std::uint8_t>(h >> 11);
  }
  return bytes;
}

raster::Surface noise_surface(const PixelFormat &format, const geom::IntRect &rect,
                              std::uint32_t seed) {
  raster::Surface s = raster::new_surface(format);
  const auto pixels = static_cast<std::size_t>(rect.width()) * rect.height();
  std::vector<std::uint8_t> bytes = noise_bytes(pixels * format.bytes_per_pixel(), seed);
  if (format.sample == SampleFormat::F32) // keep float samples finite: 0..1 from the noise
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      const float v = static_cast<float>(bytes[i]) / 255.0f;
      std::memcpy(bytes.data() + i, &v, 4);
    }
  if (format == kRgba8) // runs of fully transparent and fully opaque pixels
    for (std::size_t p = 0; p < pixels; ++p)
      if (p % 97 < 9)
        bytes[4 * p + 3] = p % 2 ? 0 : 255;
  raster::write_rect_interleaved(s, rect, bytes);
  return s;
}

doc::Layer noise_layer(const PixelFormat &format, const geom::IntRect &rect, std::uint32_t seed,
                       BlendMode mode = BlendMode::Normal, float opacity = 0.8f) {
  doc::Layer layer = doc::new_layer("noise", doc::RasterContent{noise_surface(format, rect, seed)});
  layer.blend = mode;
  layer.opacity = opacity;
  return layer;
}

// 32-bit samples far outside 0..1: negative, above 1, infinite and NaN alphas below the layers.
doc::Layer wild_layer(const geom::IntRect &rect) {
  const std::vector<float> wild{-2.0f, -0.25f, 0.0f, 0.5f, 1.0f, 3.0f, INFINITY, NAN};
  const auto pixels = static_cast<std::size_t>(rect.width()) * rect.height();
  std::vector<std::uint8_t> bytes(pixels * 16);
  for (std::size_t i = 0; i < pixels * 4; ++i) {
    const float v = wild[(i * 7 + i / 5) % wild.size()];
    std::memcpy(bytes.data() + 4 * i, &v, 4);
  }
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, true});
  raster::write_rect_interleaved(s, rect, bytes);
  return doc::new_layer("wild", doc::RasterContent{s});
}

doc::Mask noise_mask(const geom::IntRect &rect, std::uint32_t seed, float density = 1) {
  doc::Mask mask = doc::new_mask_reveal_all();
  mask.surface = noise_surface(mask.surface.format, rect, seed);
  mask.density = density;
  return mask;
}

struct StackCase {
  std::string name;
  std::function<void(doc::Document &)> build;
};

// The same document through the short road (render_document) and through the general one
// (render_rgba_f32 over the whole rectangle, which never takes it).
void expect_same_bytes(const doc::Document &d, const geom::IntRect &rect, std::int32_t tile) {
  ASSERT_TRUE(detail::plain_stack(d).has_value());
  const RgbaImage fast = render_document(d, rect, tile);
  const std::unique_ptr<CompositeContext> context = new_render_context(d);
  const RgbaImage general = render_rgba_f32(d, rect, false, d.depth == SampleFormat::F32, *context);
  ASSERT_EQ(fast.rect, general.rect);
  ASSERT_EQ(fast.pixels.size(), general.pixels.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < fast.pixels.size(); ++i)
    differ += std::memcmp(&fast.pixels[i], &general.pixels[i], sizeof(Pixel)) != 0;
  EXPECT_EQ(differ, 0u) << "of " << fast.pixels.size() << " pixels";
}

TEST(PlainStack, SameBytesAsTheGeneralRoad) {
  const geom::IntRect a{-40, 10, 300, 290}, b{100, -20, 530, 200}, c{0, 0, 520, 300};
  const std::vector<StackCase> setups{
      {"normal rgba8 over rgba8",
       [&](doc::Document &d) {
         d.layers = {noise_layer(kRgba8, a, 1, BlendMode::Normal, 1), noise_layer(kRgba8, b, 2),
                     noise_layer(kRgba8, c, 3, BlendMode::Normal, 0.37f)};
       }},
      {"opaque layers at opacity 1 (the undivided case)",
       [&](doc::Document &d) {
         doc::Layer bottom = noise_layer(kRgba8, c, 4, BlendMode::Normal, 1);
         raster::fill_rect(std::get<doc::RasterContent>(bottom.content).surface, c,
                           std::vector<float>{0.2f, 0.4f, 0.6f, 1});
         d.layers = {bottom, noise_layer(kRgba8, a, 5, BlendMode::Normal, 1),
                     noise_layer(kRgba8, b, 6, BlendMode::Normal, 0.5f)};
       }},
      {"masks with density, a disabled mask, fill below 1",
       [&](doc::Document &d) {
         doc::Layer l1 = noise_layer(kRgba8, a, 7);
         l1.mask = noise_mask(b, 8);
         doc::Layer l2 = noise_layer(kRgba8, b, 9);
         l2.mask = noise_mask(a, 10, 0.6f);
         l2.fill_opacity = 0.5f;
         doc::Layer l3 = noise_layer(kRgba8, c, 11);
         l3.mask = noise_mask(c, 12);
         l3.mask->enabled = false;
         doc::Layer l4 = noise_layer(kRgba8, b, 33);
         l4.mask = doc::new_mask();
         l4.mask->surface =
             noise_surface({ColorMode::Grayscale, SampleFormat::F32, false}, a, 34); // not bytes
         l4.mask->density = 0.75f;
         d.layers = {l1, l2, l3, l4};
       }},
      {"blend modes, Dissolve and a fill-special mode below full fill",
       [&](doc::Document &d) {
         doc::Layer burn = noise_layer(kRgba8, c, 13, BlendMode::ColorBurn);
         burn.fill_opacity = 0.5f;
         d.layers = {noise_layer(kRgba8, c, 14),
                     noise_layer(kRgba8, a, 15, BlendMode::Multiply),
                     noise_layer(kRgba8, b, 16, BlendMode::Screen),
                     noise_layer(kRgba8, a, 17, BlendMode::Dissolve),
                     burn,
                     noise_layer(kRgba8, b, 18, BlendMode::Color)};
       }},
      {"every blend mode, masked, over partly transparent layers",
       [&](doc::Document &d) {
         d.layers = {noise_layer(kRgba8, c, 35)};
         for (int m = 0; m <= static_cast<int>(BlendMode::PaintNetColorDodge); ++m) {
           const auto mode = static_cast<BlendMode>(m);
           if (mode == BlendMode::PassThrough)
             continue;
           doc::Layer l = noise_layer(kRgba8, m % 2 ? a : b, 36 + static_cast<std::uint32_t>(m),
                                      mode, m % 3 ? 0.7f : 1.0f);
           if (m % 2)
             l.mask = noise_mask(c, 80 + static_cast<std::uint32_t>(m));
           d.layers.push_back(std::move(l));
         }
       }},
      {"other stored formats and an opaque default pixel",
       [&](doc::Document &d) {
         doc::Layer outside = noise_layer(kRgba8, a, 19);
         std::get<doc::RasterContent>(outside.content).surface.default_pixel = {200, 40, 90, 128};
         d.layers = {noise_layer({ColorMode::Rgb, SampleFormat::U8, false}, a, 20),
                     noise_layer({ColorMode::Grayscale, SampleFormat::U8, true}, b, 21),
                     noise_layer({ColorMode::Rgb, SampleFormat::U16, true}, c, 22),
                     noise_layer({ColorMode::Rgb, SampleFormat::F32, true}, a, 23), outside};
       }},
      {"8-bit layers over out-of-range 32-bit pixels",
       [&](doc::Document &d) {
         doc::Layer masked = noise_layer(kRgba8, c, 29);
         masked.mask = noise_mask(a, 30);
         d.layers = {wild_layer(c), noise_layer(kRgba8, a, 31), masked,
                     noise_layer(kRgba8, b, 32, BlendMode::Multiply)};
       }},
      {"hidden layers and hidden clipped layers",
       [&](doc::Document &d) {
         doc::Layer hidden = noise_layer(kRgba8, c, 24);
         hidden.visible = false;
         doc::Layer clip = noise_layer(kRgba8, a, 25);
         clip.clipped = true;
         clip.visible = false;
         doc::Layer bottom_clip = noise_layer(kRgba8, b, 26);
         bottom_clip.clipped = true; // nothing below it: a base of its own
         d.layers = {bottom_clip, noise_layer(kRgba8, a, 27), clip, hidden,
                     noise_layer(kRgba8, c, 28)};
       }},
  };
  for (const StackCase &setup : setups)
    for (const SampleFormat depth : {SampleFormat::U8, SampleFormat::F32}) {
      SCOPED_TRACE(setup.name + (depth == SampleFormat::F32 ? ", 32-bit" : ", 8-bit"));
      doc::Document d = doc::new_document("d", 520, 300, ColorMode::Rgb, depth);
      setup.build(d);
      expect_same_bytes(d, doc::canvas_rect(d), kDefaultRenderTile);
      // Tiles that straddle stored tiles, and a rectangle off the tile grid.
      expect_same_bytes(d, {-13, 7, 411, 263}, 100);
    }
}

TEST(PlainStack, EveryByteCodeConvertsAsTheSurfaceReadoutDoes) {
  // One opaque layer at opacity 1 over transparency shows its codes unchanged: 256 pixels whose
  // red, green and blue run through every code, 16 of them at a time through the wide kernels.
  std::vector<std::uint8_t> bytes(256 * 4);
  for (std::size_t i = 0; i < 256; ++i)
    bytes[4 * i] = bytes[4 * i + 1] = bytes[4 * i + 2] = static_cast<std::uint8_t>(255 - i),
              bytes[4 * i + 3] = 255;
  raster::Surface s = raster::new_surface(kRgba8);
  raster::write_rect_interleaved(s, {0, 0, 256, 1}, bytes);
  doc::Document d = doc::new_document("d", 256, 1, ColorMode::Rgb, SampleFormat::U8);
  d.layers = {doc::new_layer("codes", doc::RasterContent{s})};
  const RgbaImage image = render_document(d, doc::canvas_rect(d));
  const std::vector<float> want = raster::read_rect_display_rgba_f32(s, {0, 0, 256, 1});
  ASSERT_EQ(image.pixels.size(), 256u);
  EXPECT_EQ(std::memcmp(image.pixels.data(), want.data(), want.size() * sizeof(float)), 0);
}

TEST(PlainStack, GreyDocumentsAndEmptyStacks) {
  doc::Document grey = doc::new_document("g", 300, 200, ColorMode::Grayscale, SampleFormat::U8);
  grey.layers = {
      noise_layer({ColorMode::Grayscale, SampleFormat::U8, true}, {0, 0, 300, 200}, 30),
      noise_layer({ColorMode::Grayscale, SampleFormat::U16, false}, {50, 20, 90, 80}, 31)};
  expect_same_bytes(grey, doc::canvas_rect(grey), kDefaultRenderTile);
  doc::Document empty = doc::new_document("e", 64, 64, ColorMode::Rgb, SampleFormat::U8);
  expect_same_bytes(empty, doc::canvas_rect(empty), kDefaultRenderTile);
  EXPECT_EQ(render_document(empty, {0, 0, 3, 2}).pixels, std::vector<Pixel>(6, Pixel{}));
}

TEST(PlainStack, WritesEveryPixelOfItsTileWhateverTheImageHeld) {
  // The rendering's output starts unset: a tile must come out the same over any earlier values,
  // where no layer paints, where the first layer read is blended from its bytes or converted,
  // and on tiles off the stored-tile grid.
  const geom::IntRect canvas{0, 0, 300, 280}, part{40, 30, 120, 90};
  const std::vector<StackCase> setups{
      {"no layers", [](doc::Document &) {}},
      {"transparent layer outside its pixels",
       [&](doc::Document &d) { d.layers = {noise_layer(kRgba8, part, 50)}; }},
      {"converted first, then from bytes",
       [&](doc::Document &d) {
         d.layers = {noise_layer({ColorMode::Rgb, SampleFormat::U16, true}, part, 51),
                     noise_layer(kRgba8, canvas, 52)};
       }},
      {"masked and blended",
       [&](doc::Document &d) {
         doc::Layer masked = noise_layer(kRgba8, part, 53);
         masked.mask = noise_mask(canvas, 54);
         d.layers = {masked, noise_layer(kRgba8, canvas, 55, BlendMode::Multiply)};
       }},
  };
  const geom::IntRect rect{-13, 7, 290, 271};
  for (const StackCase &setup : setups) {
    SCOPED_TRACE(setup.name);
    doc::Document d = doc::new_document("d", 300, 280, ColorMode::Rgb, SampleFormat::U8);
    setup.build(d);
    const std::optional<detail::PlainStack> stack = detail::plain_stack(d);
    ASSERT_TRUE(stack.has_value());
    const std::unique_ptr<CompositeContext> context = new_render_context(d);
    const RgbaImage general = render_rgba_f32(d, rect, false, false, *context);
    RgbaImage image = new_rgba_image(rect, Pixel{7, -3, NAN, 5});
    for (std::int32_t y = rect.y0; y < rect.y1; y += 100)
      for (std::int32_t x = rect.x0; x < rect.x1; x += 100)
        detail::composite_plain_tile(
            *stack, {x, y, std::min(x + 100, rect.x1), std::min(y + 100, rect.y1)}, image);
    ASSERT_EQ(image.pixels.size(), general.pixels.size());
    EXPECT_EQ(std::memcmp(image.pixels.data(), general.pixels.data(),
                          general.pixels.size() * sizeof(Pixel)),
              0);
  }
}

TEST(PlainStack, LeavesEveryOtherDocumentToTheGeneralRoad) {
  const geom::IntRect r{0, 0, 64, 64};
  const auto with = [&](const std::function<void(doc::Layer &)> &change) {
    doc::Layer layer = noise_layer(kRgba8, r, 40);
    change(layer);
    return layer;
  };
  const std::vector<std::pair<std::string, doc::Layer>> refused{
      {"effects", with([](doc::Layer &l) { l.effects.items = {doc::DropShadow{}}; })},
      {"knockout", with([](doc::Layer &l) { l.advanced.knockout = doc::Knockout::Shallow; })},
      {"excluded channel", with([](doc::Layer &l) { l.excluded_channels = 2; })},
      {"blend-if", with([](doc::Layer &l) {
         doc::BlendIfChannel grey;
         grey.this_layer.black = {10, 20};
         l.blend_if.ranges = {grey};
       })},
      {"vector mask", with([](doc::Layer &l) { l.vector_mask = doc::VectorMask{}; })},
      {"feathered mask", with([](doc::Layer &l) {
         l.mask = doc::new_mask_reveal_all();
         l.mask->feather = 2;
       })},
      {"CMYK pixels", doc::new_layer("cmyk", doc::RasterContent{raster::new_surface(
                                                 {ColorMode::Cmyk, SampleFormat::U8, true})})},
      {"group",
       doc::new_layer("group", doc::GroupContent{{noise_layer(kRgba8, r, 41)}, false, {}})},
      {"adjustment", doc::new_layer("adjust", doc::AdjustmentContent{doc::Invert{}})},
  };
  for (const auto &[name, layer] : refused) {
    SCOPED_TRACE(name);
    doc::Document d = doc::new_document("d", 64, 64, ColorMode::Rgb, SampleFormat::U8);
    d.layers = {noise_layer(kRgba8, r, 42), layer};
    EXPECT_FALSE(detail::plain_stack(d).has_value());
    d.layers.back().visible = false; // hidden, it no longer matters
    EXPECT_TRUE(detail::plain_stack(d).has_value());
  }
  doc::Document d = doc::new_document("d", 64, 64, ColorMode::Rgb, SampleFormat::U8);
  doc::Layer clip = noise_layer(kRgba8, r, 43);
  clip.clipped = true;
  d.layers = {noise_layer(kRgba8, r, 44), clip};
  EXPECT_FALSE(detail::plain_stack(d).has_value()) << "a visible clipped layer";
  for (const ColorMode mode : {ColorMode::Cmyk, ColorMode::Lab, ColorMode::Multichannel}) {
    doc::Document other = doc::new_document("o", 64, 64, mode, SampleFormat::U8);
    other.layers = {noise_layer(kRgba8, r, 45)};
    EXPECT_FALSE(detail::plain_stack(other).has_value()) << static_cast<int>(mode);
  }
}

} // namespace
} // namespace compose
