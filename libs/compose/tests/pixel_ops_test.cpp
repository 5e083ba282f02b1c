#include "compose/composite_color.hpp"
#include "compose/pixel_ops.hpp"
#include "compose/thread_flags.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

using color::BlendMode;

TEST(FillSpecialModes, AreTheEightWhoseFillWorksInsideTheBlend) {
  int count = 0;
  for (int m = 0; m < 34; ++m)
    count += is_fill_special(static_cast<BlendMode>(m)) ? 1 : 0;
  EXPECT_EQ(count, 8);
  EXPECT_TRUE(is_fill_special(BlendMode::Difference));
  EXPECT_TRUE(is_fill_special(BlendMode::HardMix));
  EXPECT_FALSE(is_fill_special(BlendMode::Multiply));
  EXPECT_FALSE(is_fill_special(BlendMode::Subtract));
}

TEST(BlendWithFill, HardMixRampAndFillLimits) {
  // At fill 0 HardMix returns the backdrop; at 0.5 (0.6 - 0.5 * 0.5) / 0.5 = 0.7.
  EXPECT_FLOAT_EQ(blend_with_fill(BlendMode::HardMix, {0.6f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.5f}, 0)[0],
                  0.6f);
  EXPECT_FLOAT_EQ(
      blend_with_fill(BlendMode::HardMix, {0.6f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.5f}, 0.5f)[0], 0.7f);
  const Pixel mixed = composite_pixel_with_fill(BlendMode::HardMix, {0.6f, 0.6f, 0.6f, 1},
                                                {0.5f, 0.5f, 0.5f, 1}, 1, 0.5f, 1);
  EXPECT_FLOAT_EQ(mixed[0], 0.7f);
  EXPECT_FLOAT_EQ(mixed[3], 1);
  // Fill above 1 is 1, below 0 is 0.
  const color::RgbF b{0.3f, 0.5f, 0.7f}, s{0.4f, 0.2f, 0.9f};
  EXPECT_EQ(blend_with_fill(BlendMode::ColorDodge, b, s, 7),
            blend_with_fill(BlendMode::ColorDodge, b, s, 1));
  EXPECT_EQ(blend_with_fill(BlendMode::LinearBurn, b, s, -2),
            blend_with_fill(BlendMode::LinearBurn, b, s, 0));
}

TEST(CompositeWithFill, NonSpecialModeTakesFillAsOpacity) {
  const Pixel b{0.8f, 0.6f, 0.2f, 1}, s{0.5f, 0.9f, 0.1f, 0.7f};
  EXPECT_EQ(composite_pixel_with_fill(BlendMode::Multiply, b, s, 1, 0.5f, 1),
            psblend::composite(BlendMode::Multiply, b, s, 0.5f));
}

TEST(CompositeWithFill, LinearDodgeAtFillZeroLeavesOpaqueBackdrop) {
  const Pixel b{0.2f, 0.4f, 0.6f, 1};
  const Pixel r =
      composite_pixel_with_fill(BlendMode::LinearDodge, b, {0.9f, 0.9f, 0.9f, 1}, 1, 0, 1);
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(r[k], b[k]);
}

TEST(CompositeWithFill, InvisibleSourceReturnsBackdropBitForBit) {
  const Pixel b{0.123f, 0.456f, 0.789f, 0.3f};
  for (int m = 1; m < 34; ++m) {
    const auto mode = static_cast<BlendMode>(m);
    EXPECT_EQ(composite_pixel_with_fill(mode, b, {1, 0, 1, 0}, 1, 0.5f, 1), b) << m;
    EXPECT_EQ(composite_pixel_with_fill(mode, b, {1, 0, 1, 1}, 0, 0.5f, 1.45f), b) << m;
  }
}

TEST(CompositeWithFill, OverTransparencyGivesSourceInEveryMode) {
  for (int m = 1; m < 34; ++m) {
    const Pixel r = composite_pixel_with_fill(static_cast<BlendMode>(m), {0.9f, 0.1f, 0.4f, 0},
                                              {0.25f, 0.5f, 0.75f, 0.5f}, 1, 1, 1);
    EXPECT_NEAR(r[0], 0.25f, 1e-6) << m;
    EXPECT_NEAR(r[2], 0.75f, 1e-6) << m;
    EXPECT_FLOAT_EQ(r[3], 0.5f) << m;
  }
}

TEST(CompositeWithFill, GammaMixesInNearlyLinearSpace) {
  const Pixel b{1, 0, 0, 1}, s{0, 0, 1, 1};
  const Pixel flat = composite_pixel_with_fill(BlendMode::Normal, b, s, 0.5f, 1, 1);
  const Pixel lin = composite_pixel_with_fill(BlendMode::Normal, b, s, 0.5f, 1, 1.0001f);
  EXPECT_NEAR(flat[0], 0.5f, 1e-6);
  EXPECT_GT(lin[0], 0.7f); // half of linear red encodes to about 0.735
}

TEST(BlendRgb, FloatMathsLiftsTheLimitOfOne) {
  const color::RgbF b{0.7f, 0.7f, 0.7f}, s{0.8f, 0.8f, 0.8f};
  EXPECT_FLOAT_EQ(psblend::blend_rgb(BlendMode::LinearDodge, b, s)[0], 1);
  const ScopedThreadFlags flags({false, true});
  EXPECT_FLOAT_EQ(psblend::blend_rgb(BlendMode::LinearDodge, b, s)[0], 1.5f);
}

TEST(PremultipliedMix, MovesAlphaAndColourTogether) {
  EXPECT_EQ(mix_premultiplied({1, 1, 1, 0}, {0, 0, 0, 0}, 0.5f), (Pixel{0, 0, 0, 0}));
  const Pixel m = mix_premultiplied({1, 0, 0, 1}, {0, 0, 1, 0}, 0.5f);
  EXPECT_FLOAT_EQ(m[3], 0.5f);
  EXPECT_FLOAT_EQ(m[0], 1); // the transparent end adds no colour
}

TEST(DissolveNoise, IsStableAndSpreadsOverTheUnitRange) {
  EXPECT_EQ(dissolve_noise(17, 42), dissolve_noise(17, 42));
  int below = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const float n = dissolve_noise(x, y);
      ASSERT_GE(n, 0);
      ASSERT_LT(n, 1);
      below += n < 0.5f ? 1 : 0;
    }
  EXPECT_NEAR(below, 5000, 300);
}

struct DocPixelCase {
  const char *name;
  color::PixelFormat format;
  Pixel pixel;
  std::vector<float> default_pixel;
  std::vector<float> expected;
};
void PrintTo(const DocPixelCase &c, std::ostream *os) { *os << c.name; }

class DocumentPixels : public testing::TestWithParam<DocPixelCase> {};

TEST_P(DocumentPixels, ConvertOnePixel) {
  const DocPixelCase &c = GetParam();
  std::vector<float> out(c.expected.size(), -1);
  const Pixel p = c.pixel;
  rgba_to_document_pixels({&p, 1}, out, c.format, c.default_pixel);
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_NEAR(out[i], c.expected[i], 2e-3) << i;
}

using color::ColorMode;
using color::SampleFormat;
INSTANTIATE_TEST_SUITE_P(Modes, DocumentPixels,
                         testing::Values(DocPixelCase{"transparent takes default",
                                                      {ColorMode::Rgb, SampleFormat::U8, true},
                                                      {0.7f, 0.2f, 0.1f, 0},
                                                      {0, 0, 0, 0},
                                                      {0, 0, 0, 0}},
                                         DocPixelCase{"no alpha converts colour",
                                                      {ColorMode::Rgb, SampleFormat::U8, false},
                                                      {0.7f, 0.2f, 0.1f, 0},
                                                      {0, 0, 0},
                                                      {0.7f, 0.2f, 0.1f}},
                                         DocPixelCase{
                                             "grey luma",
                                             {ColorMode::Grayscale, SampleFormat::U16, true},
                                             {1, 0, 0, 0.5f},
                                             {0, 0},
                                             {0.299f, 0.5f}},
                                         DocPixelCase{"lab white",
                                                      {ColorMode::Lab, SampleFormat::U8, false},
                                                      {1, 1, 1, 1},
                                                      {},
                                                      {1, 128.0f / 255, 128.0f / 255}}),
                         [](const auto &param_info) {
                           std::string n = param_info.param.name;
                           for (char &ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

TEST(Rgba8, RoundsClampsAndZeroesNaN) {
  EXPECT_EQ(rgba8_from_f32({0.5f, 1.2f, -0.3f, NAN}),
            (std::array<std::uint8_t, 4>{128, 255, 0, 0}));
}

TEST(ChannelInks, SolidityAndDensityAgainstWhite) {
  doc::Document d = doc::new_document("inks", 4, 4, ColorMode::Multichannel, SampleFormat::U8);
  const geom::IntRect r{0, 0, 4, 4};
  EXPECT_EQ(render_channel_inks(d, r).pixels.front(), (Pixel{1, 1, 1, 1}));
  const color::PixelFormat grey{ColorMode::Grayscale, SampleFormat::F32, false};
  doc::Channel solid;
  solid.surface = raster::new_surface(grey);
  const float one = 1;
  raster::fill_rect(solid.surface, {0, 0, 2, 4}, {&one, 1});
  solid.spot = std::pair{color::Color{ColorMode::Rgb, {0.2f, 0.4f, 0.6f, 0}, 1}, 1.0f};
  d.channels.push_back(solid);
  const RgbaImage a = render_channel_inks(d, r);
  EXPECT_NEAR(a.pixels[0][0], 0.2f, 1e-6);
  EXPECT_NEAR(a.pixels[0][2], 0.6f, 1e-6);
  EXPECT_EQ(a.pixels[3], (Pixel{1, 1, 1, 1}));
  // An untiled channel whose default is 0.5 darkens everything like a filter (solidity 0).
  doc::Channel filter;
  const float half = 0.5f;
  filter.surface = raster::new_surface_filled(grey, {&half, 1});
  d.channels = {filter};
  const RgbaImage b = render_channel_inks(d, r);
  EXPECT_NEAR(b.pixels[5][1], 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(b.pixels[5][3], 1);
}

} // namespace
} // namespace compose
