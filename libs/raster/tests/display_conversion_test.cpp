/*
 * Checks how pixel values change form: between pixel formats, from stored samples to display RGBA,
 * and along one channel of a row. The surface tests write known samples, convert or read them out,
 * and compare with codes worked out by hand or with a per-pixel call. Tiles are 256 pixels square,
 * so several rectangles straddle x = 0 or x = 256 to make one call span two tiles. CMYK results
 * also depend on a transform set for the thread, which one test installs for the length of a
 * callback.
 */
#include "raster/display_readout.hpp"
#include "raster/format_conversion.hpp"
#include "raster/pixel_conversion.hpp"
#include "raster/region.hpp"

#include "color/profile_context.hpp"
#include "pixel/sample_encoding.hpp"

#include "cms/profile_writer.hpp"
#include "cms/synthetic_cmyk.hpp"

#include "support/expected_matchers.hpp"
#include "test_formats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using geom::IntRect;
using raster::Surface;
using ::testing::ElementsAre;
using ::testing::FloatNear;

using raster_test::kGray8;
using raster_test::kRgba8;

TEST(PixelToDisplay, GreyAndLab) {
  EXPECT_THAT(raster::pixel_to_display_rgba(kGray8, std::array<float, 1>{0.25f}),
              ElementsAre(0.25f, 0.25f, 0.25f, 1));
  const auto grey = color::lab_to_rgb(50, 0, 0);
  // Lab samples are normalised: 0.5 stands for L 50 and 128/255 for an a or b of zero, so the
  // colour must match lab_to_rgb(50, 0, 0). Alpha passes through unchanged and is compared
  // exactly.
  EXPECT_THAT(
      raster::pixel_to_display_rgba({ColorMode::Lab, SampleFormat::U16, true},
                                    std::array<float, 4>{0.5f, 128 / 255.0f, 128 / 255.0f, 0.5f}),
      ElementsAre(FloatNear(grey[0], 1e-6), FloatNear(grey[1], 1e-6), FloatNear(grey[2], 1e-6),
                  0.5f));
}

TEST(ConvertPixelValues, EqualModesCopyAndAlphaIsAddedOrDropped) {
  const PixelFormat indexed{ColorMode::Indexed, SampleFormat::U8, false};
  const PixelFormat indexed16a{ColorMode::Indexed, SampleFormat::U16, true};
  // With equal modes the samples are copied without clamping, so 2 and -1 survive. The added alpha
  // is 1.
  EXPECT_THAT(raster::convert_pixel_values(indexed, indexed16a, std::array<float, 3>{2, -1, 0.5f}),
              ElementsAre(2, -1, 0.5f, 1));
  EXPECT_THAT(raster::convert_pixel_values(indexed16a, indexed,
                                           std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}),
              ElementsAre(0.1f, 0.2f, 0.3f));
  EXPECT_THAT(raster::convert_pixel_values(indexed, kRgba8, std::array<float, 3>{0.1f, 0.2f, 0.3f}),
              ElementsAre(0.1f, 0.2f, 0.3f, 1));
  // Alpha is dropped, not multiplied in: pure red gives 0.299, where weighting by alpha 0.5 would
  // give 0.1495.
  EXPECT_THAT(raster::convert_pixel_values(kRgba8, kGray8, std::array<float, 4>{1, 0, 0, 0.5f}),
              ElementsAre(0.299f));
}

TEST(ConvertFormat, RgbaToGreyDropsAlphaAndConvertsDefault) {
  const std::array<float, 4> fill{0, 1, 0, 0.5f};
  Surface s = raster::new_surface_filled(kRgba8, fill);
  // Storing in 8 bits rounds first: 0.5 becomes code 128 and 0.25 becomes 64. The expected grey
  // below is built from those codes, not from these floats.
  raster::write_pixel_f32(s, 3, 4, std::array<float, 4>{1, 0.5f, 0.25f, 0});
  const Surface g = raster::convert_pixel_format(s, kGray8);
  EXPECT_EQ(g.format, kGray8);
  EXPECT_EQ(g.default_pixel, (std::vector<std::uint8_t>{color::encode_u8(0.587f)}));
  const float r = 255 / 255.0f, gg = 128 / 255.0f, b = 64 / 255.0f;
  // The rectangle holds the written pixel (3, 4) and its neighbour (4, 4), which took the green
  // fill when the tile was created.
  EXPECT_EQ(raster::read_rect_bytes(g, {3, 4, 5, 5}),
            (std::vector<std::uint8_t>{color::encode_u8(color::rgb_to_grey(r, gg, b)),
                                       color::encode_u8(0.587f)}));
}

TEST(ConvertFormat, GreyToRgba16ScalesCodes) {
  Surface s = raster::new_surface(kGray8);
  raster::write_rect_interleaved(s, {0, 0, 2, 1}, std::vector<std::uint8_t>{7, 200});
  const Surface c = raster::convert_pixel_format(s, {ColorMode::Rgb, SampleFormat::U16, true});
  const auto bytes = raster::read_rect_bytes(c, {1, 0, 2, 1});
  ASSERT_EQ(bytes.size(), 8u);
  // Widening multiplies by 257, so that 255 maps to 65535; code 200 becomes 51400, which is 0xC8
  // in both bytes.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(bytes[2 * i] | (bytes[2 * i + 1] << 8), 200 * 257);
  EXPECT_EQ(bytes[6] | (bytes[7] << 8), 65535);
}

TEST(ConvertFormat, SixteenToEightBitsRoundsHalvesUp) {
  const PixelFormat rgb16{ColorMode::Rgb, SampleFormat::U16, false};
  Surface s = raster::new_surface(rgb16);
  // 32896 = 128 * 257 exactly; 32768 sits at 127.5 levels and rounds up; 32767 rounds down.
  const std::vector<std::uint8_t> codes{0x80, 0x80, 0x00, 0x80, 0xff, 0x7f};
  // Each byte pair is one sample, low byte first. 32768 / 257 is about 127.502 and 32767 / 257
  // about 127.498, so these neighbours fall on either side of the rounding point.
  raster::write_rect_interleaved(s, {0, 0, 1, 1}, codes);
  const Surface c = raster::convert_pixel_format(s, {ColorMode::Rgb, SampleFormat::U8, false});
  EXPECT_EQ(raster::read_rect_bytes(c, {0, 0, 1, 1}), (std::vector<std::uint8_t>{128, 128, 127}));
}

TEST(ConvertFormat, SharedBuffersStaySharedAndOwnFormatGivesNewBuffers) {
  Surface s = raster::new_surface(kRgba8);
  raster::write_pixel_f32(s, 1, 1, std::array<float, 4>{0.5f, 0.5f, 0.5f, 1});
  // Puts one buffer under two keys. Converting each key separately would give equal bytes in two
  // buffers, which the pointer comparison below would catch.
  s.tiles[{5, 5}] = s.tiles.at({0, 0});
  const Surface c = raster::convert_pixel_format(s, kGray8);
  EXPECT_EQ(c.tiles.at({0, 0}).get(), c.tiles.at({5, 5}).get());
  const Surface same = raster::convert_pixel_format(s, kRgba8);
  EXPECT_NE(same.tiles.at({0, 0}).get(), s.tiles.at({0, 0}).get());
  EXPECT_EQ(raster::read_rect_bytes(same, {0, 0, 256, 256}),
            raster::read_rect_bytes(s, {0, 0, 256, 256}));
  const auto tried = raster::try_convert_pixel_format(s, kGray8);
  ASSERT_THAT(tried, testing_support::HasValue());
  EXPECT_EQ(raster::read_rect_bytes(*tried, {0, 0, 3, 3}),
            raster::read_rect_bytes(c, {0, 0, 3, 3}));
}

TEST(DisplayReadout, EightBitRgbaIsCopiedAndFloatsAreClamped) {
  Surface s = raster::new_surface(kRgba8);
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 250, 251, 252, 253};
  // The first pixel lies in tile -1 and the second in tile 0, so the copy has to cross a tile
  // edge.
  raster::write_rect_interleaved(s, {-1, 0, 1, 1}, bytes);
  std::vector<std::uint8_t> out(8);
  raster::read_rect_display_rgba8(s, {-1, 0, 1, 1}, out);
  EXPECT_EQ(out, bytes);

  Surface f = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, false});
  // F32 storage keeps values outside 0 to 1; the readout clamps them to 255 and 0, and 0.5 rounds
  // up from 127.5 to 128.
  raster::write_pixel_f32(f, 0, 0, std::array<float, 3>{1.7f, -0.2f, 0.5f});
  std::vector<std::uint8_t> out8(4);
  raster::read_rect_display_rgba8(f, {0, 0, 1, 1}, out8);
  EXPECT_EQ(out8, (std::vector<std::uint8_t>{255, 0, 128, 255}));
}

// The fast paths must agree with the general rule, here checked against the per-pixel call.
TEST(DisplayReadout, FastPathsMatchPerPixelConversion) {
  for (const PixelFormat f : {PixelFormat{ColorMode::Grayscale, SampleFormat::U8, true}, kRgba8,
                              PixelFormat{ColorMode::Cmyk, SampleFormat::U8, false},
                              PixelFormat{ColorMode::Cmyk, SampleFormat::U8, true},
                              PixelFormat{ColorMode::Lab, SampleFormat::U16, false}}) {
    Surface s = raster::new_surface(f);
    const IntRect r{250, 0, 262, 2};
    std::vector<float> data(*raster::region_sample_count(s, r));
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<float>((i * 37) % 11) / 10.0f;
    data[f.samples_per_pixel()] = data[0]; // a repeated neighbour
    raster::write_rect_f32(s, r, data);
    // Adds two columns on the left and one row below the written area, so default pixels are mixed
    // in. The output is indexed from this corner, hence 248 + x below.
    const IntRect wider{248, 0, 262, 3};
    std::vector<float> out(4 * 14 * 3);
    raster::read_rect_display_rgba_f32(s, wider, out);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 14; ++x) {
        const auto expected = raster::pixel_display_rgba_at(s, 248 + x, y);
        for (int i = 0; i < 4; ++i)
          ASSERT_FLOAT_EQ(out[(y * 14 + x) * 4 + i], expected[i])
              << color::name_of(f.mode) << " x=" << x << " y=" << y;
      }
  }
}

TEST(DisplayReadout, EmptyAreaGivesTheDefaultColour) {
  const Surface s = raster::new_surface_filled({ColorMode::Cmyk, SampleFormat::U16, false},
                                               std::array<float, 4>{0, 0, 0, 0});
  const std::vector<float> out = raster::read_rect_display_rgba_f32(s, {10, 10, 13, 11});
  ASSERT_EQ(out.size(), 4u * 3);
  // Zero ink is the paper colour of the current CMYK transform, so it is computed here and not
  // written as 1, 1, 1.
  const auto white = color::cmyk_to_rgb_cached({0, 0, 0, 0});
  for (int p = 0; p < 3; ++p)
    EXPECT_THAT(std::vector<float>(out.begin() + 4 * p, out.begin() + 4 * p + 4),
                ElementsAre(white[0], white[1], white[2], 1));
}

// A document CMYK profile other than the built-in one (a heavier ink limit, small grids).
color::ProfileContextPtr document_cmyk_context() {
  cms::SyntheticCmykParams params = cms::default_coated_cmyk_params();
  params.description = "Document CMYK, 340% TAC";
  params.total_ink_limit = 3.4;
  params.atob_grid_points = 5;
  params.btoa_grid_points = 9;
  return color::profile_context_cached(
      cms::profile_icc_bytes(cms::synthesize_cmyk_profile(params)));
}

TEST(ConvertFormat, CmykGoesThroughTheThreadsContextOrTheDefaultPair) {
  const PixelFormat cmyk8{ColorMode::Cmyk, SampleFormat::U8, false};
  const PixelFormat rgbf{ColorMode::Rgb, SampleFormat::F32, false};
  Surface s = raster::new_surface(cmyk8);
  raster::write_rect_interleaved(s, {0, 0, 1, 1}, std::vector<std::uint8_t>{90, 150, 40, 25});
  const color::Cmyk ink{90 / 255.0f, 150 / 255.0f, 40 / 255.0f, 25 / 255.0f};
  const auto context = document_cmyk_context();
  ASSERT_NE(context, nullptr);

  const auto by_default =
      raster::read_rect_f32(raster::convert_pixel_format(s, rgbf), {0, 0, 1, 1});
  const auto expected_default = color::cmyk_to_rgb_cached(ink);
  EXPECT_THAT(by_default,
              ElementsAre(expected_default[0], expected_default[1], expected_default[2]));
  const auto formula = color::cmyk_to_rgb_formula(ink);
  // Shows that the default path does not merely return the simple formula: the green values must
  // differ by more than 0.005.
  EXPECT_GT(std::abs(by_default[1] - formula[1]), 0.005f);

  // The document context applies inside this callback. The expected colour must be computed in
  // here too, because cmyk_to_rgb_cached follows the same context; outside it would give the
  // default result.
  color::with_thread_cmyk_transform(context, [&] {
    const auto by_document =
        raster::read_rect_f32(raster::convert_pixel_format(s, rgbf), {0, 0, 1, 1});
    const auto expected = color::cmyk_to_rgb_cached(ink);
    EXPECT_THAT(by_document, ElementsAre(expected[0], expected[1], expected[2]));
    EXPECT_NE(by_document, by_default);
    std::vector<float> quad(4);
    raster::read_rect_display_rgba_f32(s, {0, 0, 1, 1}, quad);
    EXPECT_THAT(quad, ElementsAre(expected[0], expected[1], expected[2], 1));
  });
}

TEST(ChannelStrided, RunsAcrossTilesAndSteps) {
  Surface s = raster::new_surface_filled(kGray8, std::array<float, 1>{1});
  std::vector<std::uint8_t> row(20);
  for (int i = 0; i < 20; ++i)
    row[i] = static_cast<std::uint8_t>(i);
  raster::write_rect_interleaved(s, {250, 7, 270, 8}, row);
  std::vector<float> out(6);
  // Reads row 7 from x = 250 in steps of 3, channel 0. The samples come from x = 250, 253, 256,
  // 259, 262 and 265, and since row[i] is i they are 0, 3, 6 up to 15.
  raster::read_channel_strided(s, 7, 250, 3, 0, out);
  EXPECT_THAT(out, ElementsAre(0, 3 / 255.0f, 6 / 255.0f, 9 / 255.0f, 12 / 255.0f, 15 / 255.0f));
  // A step of 0 acts like a step of 1. Only x = 268 and 269 were written; the rest is the default
  // 1.
  for (std::int32_t step : {0, 1}) {
    raster::read_channel_strided(s, 7, 268, step, 0, out);
    EXPECT_THAT(out, ElementsAre(18 / 255.0f, 19 / 255.0f, 1, 1, 1, 1));
  }
  // Six samples from here would run past the largest 32-bit x, so the position must not wrap; all
  // six read as the default.
  raster::read_channel_strided(s, 7, INT32_MAX - 1, 1, 0, out);
  EXPECT_THAT(out, ElementsAre(1, 1, 1, 1, 1, 1));
}

} // namespace
