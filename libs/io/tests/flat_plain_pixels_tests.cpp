/*
 * Checks the shortcut that turns a one-layer document into an image without the compositor.
 * Documents with a single generated layer go through both roads, and the two images must agree in
 * layout, size and bytes. A second test changes one property at a time and expects the shortcut to
 * refuse the document. Both build on plain_document, whose pixels come from a fixed seed and so
 * repeat in each run.
 */
#include "flat_plain_pixels.hpp"
#include "io/flat_save.hpp"

#include "doc/mask.hpp"
#include "raster/region.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using color::ColorMode;
using color::SampleFormat;
using testing_support::HasValue;

// 300 x 260 crosses a tile edge both ways and leaves partial tiles on the right and bottom.
constexpr std::uint32_t kPlainWidth = 300;
constexpr std::uint32_t kPlainHeight = 260;

enum class Coverage { Whole, Shifted }; // Shifted: the layer moved up-left, leaving default pixels
enum class Alphas { Every, Opaque }; // Every: each 8-bit (colour, alpha) pair, 0 and max included

struct PlainCase {
  ColorMode mode;
  SampleFormat depth;
  Coverage coverage;
  Alphas alphas;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlainCase. Any mode but RGB prints as grey and any depth but 8-bit as 16, so further values need
// their own text.
void PrintTo(const PlainCase &c, std::ostream *os) {
  *os << (c.mode == ColorMode::Rgb ? "rgb" : "grey") << (c.depth == SampleFormat::U8 ? 8 : 16)
      << (c.coverage == Coverage::Whole ? " whole" : " shifted")
      << (c.alphas == Alphas::Every ? " every alpha" : " opaque");
}

// Samples of one pixel: colour from the pixel number, alpha walking through every value (or
// full); 16-bit samples spread the 8-bit value over both bytes with some noise.
std::vector<std::uint8_t> plain_pixels(const PlainCase &c, std::size_t count) {
  const std::size_t channels = c.mode == ColorMode::Rgb ? 3 : 1;
  const std::size_t sb = c.depth == SampleFormat::U8 ? 1 : 2;
  std::vector<std::uint8_t> out((channels + 1) * sb * count);
  std::mt19937 noise(7);
  std::uint8_t *p = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    const auto value = static_cast<std::uint8_t>(i);
    // The first 65536 pixels pair each of the 256 colour values with each alpha: pixel 513 has
    // value 1 and alpha 2. The second term shifts later rounds, so pixel 65536 gets alpha 256 + 1
    // = 257, cut to 1, instead of 0 again.
    const auto alpha = c.alphas == Alphas::Opaque ? std::uint8_t{255}
                                                  : static_cast<std::uint8_t>(i / 256 + i / 65536);
    const std::uint8_t samples[4] = {value, static_cast<std::uint8_t>(255 - value),
                                     static_cast<std::uint8_t>(value * 7), alpha};
    // Alpha is written after the last colour channel, so for grey it takes the place of
    // samples[1].
    for (std::size_t s = 0; s <= channels; ++s) {
      // 0 and 255 fill both bytes alike, which keeps 16-bit zero and full scale exact; other
      // values get a noise byte first, so v = 128 reads as 0x80xx on a little-endian host.
      const std::uint8_t v = s == channels ? alpha : samples[s];
      *p++ = sb == 2 && v != 0 && v != 255 ? static_cast<std::uint8_t>(noise()) : v;
      if (sb == 2)
        *p++ = v;
    }
  }
  return out;
}

doc::Document plain_document(const PlainCase &c) {
  doc::Document document = doc::new_document("plain", kPlainWidth, kPlainHeight, c.mode, c.depth);
  const color::PixelFormat format{c.mode, c.depth, true};
  // The shifted layer starts outside the canvas and ends short of its right and bottom edges, so
  // both clipping and unfilled pixels are covered.
  const geom::IntRect rect = c.coverage == Coverage::Whole
                                 ? geom::IntRect{0, 0, kPlainWidth, kPlainHeight}
                                 : geom::IntRect{-40, -3, 270, 250};
  // Sized by the layer's rectangle, not the canvas, since the samples fill exactly that rectangle.
  const auto bytes = plain_pixels(c, static_cast<std::size_t>(rect.width()) *
                                         static_cast<std::size_t>(rect.height()));
  document.layers.push_back(doc::new_layer(
      "Layer 0", doc::RasterContent{raster::surface_from_interleaved(format, rect, bytes)}));
  return document;
}

class PlainLayerRoad : public ::testing::TestWithParam<PlainCase> {};

// The short road must give the compositor's image byte for byte, whatever alpha is asked for.
TEST_P(PlainLayerRoad, GivesTheMergedImage) {
  const doc::Document document = plain_document(GetParam());
  const raster::Surface *surface = io::plain_layer_surface(document);
  // The surface is dereferenced below, so a null must end the test here.
  ASSERT_NE(surface, nullptr);
  // An empty choice leaves the decision to each road, and the two must decide alike.
  for (const io::AlphaChoice alpha :
       {io::AlphaChoice{}, io::AlphaChoice{true}, io::AlphaChoice{false}}) {
    SCOPED_TRACE(alpha ? (*alpha ? "alpha kept" : "alpha dropped") : "alpha when needed");
    auto merged = io::merged_pixels(document, alpha);
    auto plain = io::plain_layer_image(document, *surface, alpha);
    ASSERT_THAT(merged, HasValue());
    ASSERT_THAT(plain, HasValue());
    EXPECT_EQ(plain->layout, merged->layout);
    EXPECT_EQ(plain->sample_type, merged->sample_type);
    EXPECT_EQ(plain->width, merged->width);
    EXPECT_EQ(plain->height, merged->height);
    EXPECT_TRUE(plain->samples == merged->samples);
  }
}

// Eight of the sixteen possible combinations; both modes and both depths appear whole as well as
// shifted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLayerRoad,
    ::testing::Values(
        PlainCase{ColorMode::Rgb, SampleFormat::U8, Coverage::Whole, Alphas::Every},
        PlainCase{ColorMode::Rgb, SampleFormat::U8, Coverage::Whole, Alphas::Opaque},
        PlainCase{ColorMode::Rgb, SampleFormat::U8, Coverage::Shifted, Alphas::Opaque},
        PlainCase{ColorMode::Rgb, SampleFormat::U16, Coverage::Whole, Alphas::Every},
        PlainCase{ColorMode::Rgb, SampleFormat::U16, Coverage::Shifted, Alphas::Opaque},
        PlainCase{ColorMode::Grayscale, SampleFormat::U8, Coverage::Whole, Alphas::Every},
        PlainCase{ColorMode::Grayscale, SampleFormat::U8, Coverage::Whole, Alphas::Opaque},
        PlainCase{ColorMode::Grayscale, SampleFormat::U16, Coverage::Shifted, Alphas::Every}));

// Every document whose merge is more than a copy of its one layer goes to the compositor.
TEST(PlainLayerSurface, RefusesWhatTheCompositorChanges) {
  const PlainCase base{ColorMode::Rgb, SampleFormat::U8, Coverage::Whole, Alphas::Opaque};
  // The last two entries change only the document's depth or mode, and the layer's own pixels stay
  // 8-bit RGB.
  const std::vector<std::pair<std::string, std::function<void(doc::Document &)>>> changes = {
      {"hidden", [](doc::Document &d) { d.layers[0].visible = false; }},
      {"half opacity", [](doc::Document &d) { d.layers[0].opacity = 0.5f; }},
      {"half fill", [](doc::Document &d) { d.layers[0].fill_opacity = 0.5f; }},
      {"multiply", [](doc::Document &d) { d.layers[0].blend = doc::BlendMode::Multiply; }},
      {"mask", [](doc::Document &d) { d.layers[0].mask = doc::new_mask(); }},
      {"excluded channel", [](doc::Document &d) { d.layers[0].excluded_channels = 1; }},
      {"two layers", [](doc::Document &d) { d.layers.push_back(d.layers[0]); }},
      {"no layers", [](doc::Document &d) { d.layers.clear(); }},
      {"group", [](doc::Document &d) { d.layers[0].content = doc::GroupContent{}; }},
      {"32-bit", [](doc::Document &d) { d.depth = SampleFormat::F32; }},
      {"Lab", [](doc::Document &d) { d.mode = ColorMode::Lab; }},
  };
  // Without this, a base document refused for some other reason would make the cases below pass.
  ASSERT_NE(io::plain_layer_surface(plain_document(base)), nullptr);
  for (const auto &[name, change] : changes) {
    // Built anew for each change, because the changes alter the document in place.
    doc::Document document = plain_document(base);
    change(document);
    EXPECT_EQ(io::plain_layer_surface(document), nullptr) << name;
  }
}

} // namespace
