#include "color/mode_conversion.hpp"
#include "color/profile_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using color::Color;
using color::ColorMode;
using ::testing::ElementsAre;
using ::testing::FloatNear;

constexpr float kNanValue = std::numeric_limits<float>::quiet_NaN();

TEST(CmykFormula, FallbackFormulas) {
  EXPECT_THAT(color::cmyk_to_rgb_formula({0.2f, 0.4f, 0.6f, 0.5f}),
              ElementsAre(FloatNear(0.4f, 1e-6), FloatNear(0.3f, 1e-6), FloatNear(0.2f, 1e-6)));
  EXPECT_THAT(color::rgb_to_cmyk_formula(0, 0, 0), ElementsAre(0, 0, 0, 1));
  EXPECT_THAT(color::rgb_to_cmyk_formula(1, 0.5f, 0), ElementsAre(0, 0.5f, 1, 0));
  // The maximum passes over NaN, and the formula sees the unclamped triple.
  EXPECT_THAT(color::rgb_to_cmyk_formula(kNanValue, 0.5f, 0.25f),
              ElementsAre(::testing::IsNan(), 0, 0.5f, 0.5f));
  EXPECT_THAT(color::rgb_to_cmyk_formula(2, 0, 0), ElementsAre(0, 1, 1, -1));
}

TEST(DefaultCmykPair, ConvertsThroughTheCoatedProfile) {
  ASSERT_EQ(color::thread_cmyk_transform(), nullptr);
  const color::Cmyk cyan{0.6f, 0.1f, 0.0f, 0.0f};
  const auto through_profile = color::cmyk_to_rgb_cached(cyan);
  const auto formula = color::cmyk_to_rgb_formula(cyan);
  EXPECT_GT(std::abs(through_profile[0] - formula[0]) + std::abs(through_profile[1] - formula[1]),
            0.02f);
  EXPECT_THAT(color::cmyk_to_rgb_cached({0, 0, 0, 0}),
              ElementsAre(FloatNear(1, 0.02f), FloatNear(1, 0.02f), FloatNear(1, 0.02f)));
  // In-gamut colours survive the round trip; the transform sees the triple clamped to 0..1.
  for (const color::Rgb rgb : {color::Rgb{0.5f, 0.5f, 0.5f}, color::Rgb{0.6f, 0.4f, 0.3f}}) {
    const auto cmyk = color::rgb_to_cmyk_thread(rgb[0], rgb[1], rgb[2]);
    EXPECT_THAT(
        color::cmyk_to_rgb_cached(cmyk),
        ElementsAre(FloatNear(rgb[0], 0.02f), FloatNear(rgb[1], 0.02f), FloatNear(rgb[2], 0.02f)));
  }
  EXPECT_EQ(color::rgb_to_cmyk_thread(kNanValue, 2, -1), color::rgb_to_cmyk_thread(0, 1, 0));
  // Inks reach the transform unclamped; out-of-range and NaN inks must not upset it.
  const float inf = std::numeric_limits<float>::infinity();
  for (const color::Cmyk ink : {color::Cmyk{kNanValue, 0, 0, 0}, color::Cmyk{2, -1, inf, -inf},
                                color::Cmyk{kNanValue, kNanValue, kNanValue, kNanValue}})
    (void)color::cmyk_to_rgb_cached(ink);
}

TEST(Lab, RoundTripsAndStaysInRange) {
  EXPECT_THAT(color::rgb_to_lab(1, 1, 1),
              ElementsAre(FloatNear(100, 1e-3), FloatNear(0, 1e-3), FloatNear(0, 1e-3)));
  EXPECT_THAT(color::lab_to_rgb(100, 0, 0),
              ElementsAre(FloatNear(1, 1e-4), FloatNear(1, 1e-4), FloatNear(1, 1e-4)));
  for (float l : {-50.0f, 0.0f, 30.0f, 100.0f, 400.0f, kNanValue})
    for (float ab : {-300.0f, -128.0f, 0.0f, 127.0f, 300.0f, kNanValue})
      for (float v : color::lab_to_rgb(l, ab, -ab)) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
      }
  const auto rgb = color::lab_to_rgb(60, 20, -30);
  EXPECT_THAT(color::rgb_to_lab(rgb[0], rgb[1], rgb[2]),
              ElementsAre(FloatNear(60, 0.01f), FloatNear(20, 0.01f), FloatNear(-30, 0.01f)));
}

TEST(DisplayRgb, ByModeClass) {
  EXPECT_THAT(color::to_display_rgb({ColorMode::Duotone, {0.25f, 9, 9, 9}, 1}),
              ElementsAre(0.25f, 0.25f, 0.25f));
  EXPECT_THAT(color::to_display_rgb({ColorMode::Multichannel, {0.1f, 0.2f, 0.3f, 9}, 1}),
              ElementsAre(0.1f, 0.2f, 0.3f));
  const auto grey = color::lab_to_rgb(50, 0, 0);
  EXPECT_THAT(
      color::to_display_rgb({ColorMode::Lab, {0.5f, 128 / 255.0f, 128 / 255.0f, 0}, 1}),
      ElementsAre(FloatNear(grey[0], 1e-6), FloatNear(grey[0], 1e-6), FloatNear(grey[0], 1e-6)));
  EXPECT_NEAR(grey[0], grey[1], 1e-4);
}

TEST(ConvertColorMode, RgbLikeModesAndUnchangedCases) {
  const Color indexed{ColorMode::Indexed, {0.1f, 0.2f, 0.3f, 0.7f}, 0.5f};
  EXPECT_EQ(color::convert_color_mode(indexed, ColorMode::Rgb), indexed);
  EXPECT_EQ(color::convert_color_mode(indexed, ColorMode::Multichannel), indexed);
  const Color lab{ColorMode::Lab, {0.5f, 0.5f, 0.5f, 0}, 0.25f};
  EXPECT_EQ(color::convert_color_mode(lab, ColorMode::Lab), lab);
  const Color as_indexed = color::convert_color_mode(lab, ColorMode::Indexed);
  EXPECT_EQ(as_indexed.mode, ColorMode::Rgb);
  EXPECT_EQ(as_indexed.alpha, 0.25f);
  EXPECT_EQ(as_indexed.c[3], 0.0f);
}

TEST(ConvertColorMode, ToGreyLabAndBack) {
  const Color white{ColorMode::Rgb, {1, 1, 1, 0}, 0.3f};
  const Color grey = color::convert_color_mode(white, ColorMode::Grayscale);
  EXPECT_EQ(grey.mode, ColorMode::Grayscale);
  EXPECT_FLOAT_EQ(grey.c[0], 0.299f + 0.587f + 0.114f);
  EXPECT_THAT(grey.c, ElementsAre(::testing::_, 0, 0, 0));
  EXPECT_EQ(grey.alpha, 0.3f);
  const Color lab =
      color::convert_color_mode({ColorMode::Rgb, {0.2f, 0.5f, 0.8f, 0}, 1}, ColorMode::Lab);
  EXPECT_EQ(lab.mode, ColorMode::Lab);
  const Color back = color::convert_color_mode(lab, ColorMode::Rgb);
  EXPECT_THAT(back.c,
              ElementsAre(FloatNear(0.2f, 1e-3), FloatNear(0.5f, 1e-3), FloatNear(0.8f, 1e-3), 0));
}

TEST(PixelValues, ByFormat) {
  using color::PixelFormat;
  using color::SampleFormat;
  EXPECT_THAT(
      color::rgb_to_pixel_values({ColorMode::Bitmap, SampleFormat::U8, true}, {1, 0, 0, 0.5f}),
      ElementsAre(0.299f, 0.5f));
  EXPECT_THAT(color::rgb_to_pixel_values({ColorMode::Indexed, SampleFormat::U8, false},
                                         {0.1f, 2, -1, 0.5f}),
              ElementsAre(0.1f, 2, -1));
  const auto lab =
      color::rgb_to_pixel_values({ColorMode::Lab, SampleFormat::F32, false}, {1, 1, 1, 1});
  EXPECT_THAT(lab, ElementsAre(FloatNear(1, 1e-4), FloatNear(128 / 255.0f, 1e-4),
                               FloatNear(128 / 255.0f, 1e-4)));
}

TEST(ThreadSlot, ScopesRestoreTheirPredecessorAlsoOnUnwinding) {
  const auto a = std::make_shared<const color::ProfileContext>();
  const auto b = std::make_shared<const color::ProfileContext>();
  ASSERT_EQ(color::thread_cmyk_transform(), nullptr);
  color::with_thread_cmyk_transform(a, [&] {
    EXPECT_EQ(color::thread_cmyk_transform(), a);
    const int v = color::with_thread_cmyk_transform(b, [&] {
      EXPECT_EQ(color::thread_cmyk_transform(), b);
      return 7;
    });
    EXPECT_EQ(v, 7);
    EXPECT_EQ(color::thread_cmyk_transform(), a);
    EXPECT_THROW(color::with_thread_cmyk_transform(nullptr,
                                                   [&]() -> int {
                                                     EXPECT_EQ(color::thread_cmyk_transform(),
                                                               nullptr);
                                                     throw std::runtime_error("stop");
                                                   }),
                 std::runtime_error);
    EXPECT_EQ(color::thread_cmyk_transform(), a);
  });
  EXPECT_EQ(color::thread_cmyk_transform(), nullptr);
  color::set_thread_cmyk_transform(b);
  EXPECT_EQ(color::thread_cmyk_transform(), b);
  color::set_thread_cmyk_transform(nullptr);
  EXPECT_EQ(b.use_count(), 1);
}

} // namespace
