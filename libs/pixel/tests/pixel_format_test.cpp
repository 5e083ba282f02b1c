/*
 * Checks pixel format sizes for each combination of colour mode, sample format and alpha, and that
 * mode and sample names parse back to the values they came from. Expected sizes come from tables
 * written out here, not from the code under test.
 */
#include "pixel/pixel_format.hpp"

#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;

TEST(PixelFormat, LayoutOfEveryModeSampleAndAlpha) {
  // Indexed by the enumerator's numeric value, so the entries must follow the order of ColorMode,
  // as bytes follows SampleFormat. Four channels plus alpha at 4 bytes each give 20 bytes per
  // pixel.
  constexpr std::size_t channels[] = {1, 1, 3, 3, 4, 3, 3, 1};
  constexpr std::size_t bytes[] = {1, 2, 4};
  for (ColorMode m : color::all_color_modes)
    for (SampleFormat s : color::all_sample_formats)
      for (bool alpha : {false, true}) {
        const PixelFormat f{m, s, alpha};
        const std::size_t c = channels[static_cast<int>(m)];
        const std::size_t n = c + (alpha ? 1 : 0);
        EXPECT_EQ(f.color_channels(), c);
        EXPECT_EQ(f.samples_per_pixel(), n);
        EXPECT_EQ(f.bytes_per_pixel(), n * bytes[static_cast<int>(s)]);
        // Holds without alpha too, where the index equals the sample count.
        EXPECT_EQ(f.alpha_index(), c);
      }
}

TEST(PixelFormat, ModeClassesAndNames) {
  for (ColorMode m : color::all_color_modes) {
    EXPECT_EQ(color::parse_color_mode(color::name_of(m)), m);
    EXPECT_FALSE(color::is_grey_like(m) && color::is_rgb_like(m));
  }
  for (SampleFormat s : color::all_sample_formats)
    EXPECT_EQ(color::parse_sample_format(color::name_of(s)), s);
  EXPECT_TRUE(color::is_grey_like(ColorMode::Duotone));
  EXPECT_TRUE(color::is_rgb_like(ColorMode::Multichannel));
  EXPECT_FALSE(color::is_rgb_like(ColorMode::Lab));
  EXPECT_FALSE(color::is_grey_like(ColorMode::Cmyk));
  EXPECT_EQ(color::parse_color_mode("rgb"), std::nullopt);
  EXPECT_EQ(color::parse_sample_format("F16"), std::nullopt);
  EXPECT_NE((PixelFormat{ColorMode::Rgb, SampleFormat::U8, true}),
            (PixelFormat{ColorMode::Rgb, SampleFormat::U8, false}));
}

} // namespace
