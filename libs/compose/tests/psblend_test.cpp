#include "compose/psblend.hpp"

#include "color/mode_conversion.hpp"
#include "compose/thread_flags.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using color::BlendMode;
using compose::psblend::Pixel;

void expect_pixel_near(const Pixel &got, const Pixel &want, float tol = 1e-6f) {
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}

TEST(Composite, NothingToLayKeepsTheBackdropBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Pixel backdrop{0.3f, nan, -2, 0.7f};
  for (int m = 0; m < color::kBlendModeCount; ++m) {
    const auto mode = static_cast<BlendMode>(m);
    const Pixel a = compose::psblend::composite(mode, backdrop, {1, 0, 0, 1}, 0);
    const Pixel b = compose::psblend::composite(mode, backdrop, {1, 0, 0, 0}, 1);
    const Pixel c = compose::psblend::composite_gamma(mode, backdrop, {1, 0, 0, 1}, 0, 2.2f);
    EXPECT_EQ(std::memcmp(&a, &backdrop, sizeof a), 0) << m;
    EXPECT_EQ(std::memcmp(&b, &backdrop, sizeof b), 0) << m;
    EXPECT_EQ(std::memcmp(&c, &backdrop, sizeof c), 0) << m;
  }
}

TEST(Composite, TransparentBackdropGivesTheSourceInEveryMode) {
  const Pixel source{0.2f, 0.6f, 0.9f, 0.8f};
  for (int m = 0; m < color::kBlendModeCount; ++m) {
    const auto mode = static_cast<BlendMode>(m);
    expect_pixel_near(compose::psblend::composite(mode, {0.9f, 0.1f, 0.5f, 0}, source, 0.5f),
                      {0.2f, 0.6f, 0.9f, 0.4f});
    expect_pixel_near(
        compose::psblend::composite_gamma(mode, {0.9f, 0.1f, 0.5f, 0}, source, 0.5f, 1.8f),
        {0.2f, 0.6f, 0.9f, 0.4f}, 2e-5f);
  }
}

TEST(Composite, OpaqueSourceAtFullOpacity) {
  const Pixel backdrop{0.4f, 0.4f, 0.4f, 0.3f}, source{0.5f, 0.25f, 1, 1};
  expect_pixel_near(compose::psblend::composite(BlendMode::Normal, backdrop, source, 1), source);
  // Over a partly covered backdrop the blend counts as far as the backdrop covers.
  const Pixel multiplied = compose::psblend::composite(BlendMode::Multiply, backdrop, source, 1);
  expect_pixel_near(multiplied, {0.3f * 0.2f + 0.7f * 0.5f, 0.3f * 0.1f + 0.7f * 0.25f,
                                 0.3f * 0.4f + 0.7f * 1, 1});
}

TEST(Composite, HalfOpacityOverOpaqueBackdrop) {
  const Pixel backdrop{1, 0.5f, 0, 1}, source{0.5f, 0.5f, 0.5f, 1};
  expect_pixel_near(compose::psblend::composite(BlendMode::Normal, backdrop, source, 0.5f),
                    {0.75f, 0.5f, 0.25f, 1});
  // Screen gives (1, 0.75, 0.5), mixed half and half with the backdrop.
  expect_pixel_near(compose::psblend::composite(BlendMode::Screen, backdrop, source, 0.5f),
                    {1, 0.625f, 0.25f, 1});
}

TEST(BlendRgb, EdgeRulesOfBurnDodgeVividAndHardMix) {
  struct Case {
    BlendMode mode;
    float cb, cs, want;
  };
  const Case cases[] = {
      {BlendMode::ColorBurn, 0.99995f, 0.5f, 1}, // the colour maths alone gives 0.9999
      {BlendMode::ColorBurn, 0.5f, 0.5f, 0},
      {BlendMode::ColorDodge, 0.00005f, 0.5f, 0}, // the colour maths alone gives 0.0001
      {BlendMode::ColorDodge, 0.25f, 0.5f, 0.5f},
      {BlendMode::VividLight, 1, 0, 1}, // burn half: a white backdrop stays white
      {BlendMode::VividLight, 0, 1, 0}, // dodge half: a black backdrop stays black
      {BlendMode::VividLight, 0.5f, 0.25f, 0},
      {BlendMode::VividLight, 0.25f, 0.625f, 1.0f / 3},
      {BlendMode::HardMix, 0.5f, 0.5f, 1},
      {BlendMode::HardMix, 0.4f, 0.5f, 0},
      {BlendMode::HardMix, 0.99995f, 0, 1},
  };
  for (const Case &c : cases) {
    const color::RgbF got =
        compose::psblend::blend_rgb(c.mode, {c.cb, 0.5f, 0.5f}, {c.cs, 0.5f, 0.5f});
    EXPECT_NEAR(got[0], c.want, 1e-6f)
        << "mode " << int(c.mode) << " cb " << c.cb << " cs " << c.cs;
  }
}

TEST(BlendRgb, FloatDocumentsDoNotClipAtOne) {
  const color::RgbF b{0.8f, 0.8f, 0.8f}, s{0.7f, 0.1f, 0};
  EXPECT_FLOAT_EQ(compose::psblend::blend_rgb(BlendMode::LinearDodge, b, s)[0], 1);
  {
    const compose::ScopedThreadFlags flags({.lab_document = false, .float_document = true});
    EXPECT_FLOAT_EQ(compose::psblend::blend_rgb(BlendMode::LinearDodge, b, s)[0], 1.5f);
    EXPECT_GT(compose::psblend::blend_rgb(BlendMode::Luminosity, {1, 0, 0}, {1, 1, 1})[0], 1.5f);
  }
  EXPECT_EQ(compose::thread_flags(), compose::ThreadFlags{});
  EXPECT_FLOAT_EQ(compose::psblend::blend_rgb(BlendMode::Luminosity, {1, 0, 0}, {1, 1, 1})[0], 1);
}

TEST(Composite, NormalMixesInLabInLabDocuments) {
  const Pixel green{0, 1, 0, 1}, red{1, 0, 0, 1};
  const Pixel rgb_mix = compose::psblend::composite(BlendMode::Normal, green, red, 0.5f);
  expect_pixel_near(rgb_mix, {0.5f, 0.5f, 0, 1});
  const compose::ScopedThreadFlags lab({.lab_document = true, .float_document = false});
  const Pixel lab_mix = compose::psblend::composite(BlendMode::Normal, green, red, 0.5f);
  const color::Lab a = color::rgb_to_lab(1, 0, 0), b = color::rgb_to_lab(0, 1, 0);
  const color::Rgb mid = color::lab_to_rgb((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
  expect_pixel_near(lab_mix, {mid[0], mid[1], mid[2], 1}, 1e-5f);
  EXPECT_GT(std::fabs(lab_mix[0] - 0.5f) + std::fabs(lab_mix[1] - 0.5f), 0.05f);
  // Other modes, Dissolve among them, never take the Lab path.
  expect_pixel_near(compose::psblend::composite(BlendMode::Dissolve, green, red, 0.5f), rgb_mix);
  // Over a transparent backdrop there is nothing to mix with.
  expect_pixel_near(compose::psblend::composite(BlendMode::Normal, {0, 1, 0, 0}, red, 0.5f),
                    {1, 0, 0, 0.5f});
}

float srgb_encode(double linear) {
  return static_cast<float>(linear <= 0.0031308 ? 12.92 * linear
                                                : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

TEST(CompositeGamma, MixesInGammaSpaceOfLinearLight) {
  const Pixel black{0, 0, 0, 1}, white{1, 1, 1, 1};
  // Gamma 1 is the plain composite.
  const Pixel mid{0.2f, 0.5f, 0.7f, 0.6f};
  for (BlendMode mode : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Hue})
    EXPECT_EQ(compose::psblend::composite_gamma(mode, mid, white, 0.3f, 1),
              compose::psblend::composite(mode, mid, white, 0.3f));
  // Half white over black at gamma 2: (0.5 x 1^(1/2))^2 = 0.25 in linear light.
  const float want = srgb_encode(0.25);
  expect_pixel_near(compose::psblend::composite_gamma(BlendMode::Normal, black, white, 0.5f, 2),
                    {want, want, want, 1}, 2e-6f);
  // At gamma 0.5: T(1) = 1, v = 0.5, and v^0.5 = 0.7071 in linear light.
  const float want_low = srgb_encode(std::sqrt(0.5));
  expect_pixel_near(compose::psblend::composite_gamma(BlendMode::Normal, black, white, 0.5f, 0.5f),
                    {want_low, want_low, want_low, 1}, 2e-6f);
}

} // namespace
