/*
 * Runs whole adjustments through apply_adjustment_to_pixels and checks the pixels it leaves
 * behind. A test builds a run of four floats per pixel, has it changed in place under some tone
 * settings and a document mode, and compares it with the source, with a hand-worked value or with
 * the result of the colour conversions called directly. The shared list from every_kind drives the
 * checks that hold for all kinds, and one test also picks entries from it by index, so its order
 * matters.
 */
#include "compose/adjust.hpp"

#include "compose/tone_table.hpp"

#include "color/mode_conversion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

using compose::PixelRun;
using compose::ToneSettings;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// One adjustment of every kind, each with values that actually change colours.
std::vector<doc::Adjustment> every_kind() {
  doc::Levels levels;
  levels.master.gamma = 1.7f;
  doc::Curves curves;
  curves.master = {{0, 0.1f}, {0.5f, 0.7f}, {1, 0.9f}};
  doc::HueSaturation hs;
  hs.hue = 40;
  hs.ranges[0].saturation = 30;
  doc::ColorLookup lookup;
  lookup.size = 2;
  // Eight RGB entries for a 2 x 2 x 2 table, the first component changing fastest. The last is mid
  // grey where an identity table would have white, so the lookup does change colours.
  lookup.lut = std::make_shared<const std::vector<float>>(std::vector<float>{
      0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0.5f, 0.5f, 0.5f});
  doc::BlackWhite bw;
  bw.tint = doc::kBlackWhiteDefaultTint;
  doc::SelectiveColor sc;
  sc.adjustments[7] = {20, -10, 5, 10};
  // LargeRunsMatchPixelByPixelResults takes entries 5 (hue/saturation) and 12 (posterize) by
  // position, so a kind inserted before them changes what that test covers.
  return {doc::BrightnessContrast{30, 40, false},
          levels,
          curves,
          doc::Exposure{1, 0.05f, 1.2f},
          doc::Vibrance{50, 20},
          hs,
          doc::ColorBalance{{10, 0, 0}, {0, -20, 0}, {0, 0, 30}, false},
          bw,
          doc::PhotoFilter{},
          doc::ChannelMixer{{{{0.5f, 0.5f, 0, 0.1f}, {0, 1, 0, 0}, {0.2f, 0, 0.8f, 0}}}, false},
          lookup,
          doc::Invert{},
          doc::Posterize{3},
          doc::Threshold{0.4f},
          doc::GradientMap{{{0, {1, 0, 0}}, {1, {0, 0, 1}}}, false, false},
          sc,
          doc::UnsupportedAdjustment{}};
}

// Comparing bit patterns lets a NaN equal itself and tells -0.0 from 0.0, neither of which a float
// comparison does.
std::vector<std::uint32_t> bits(const std::vector<float> &v) {
  std::vector<std::uint32_t> out;
  for (float f : v)
    out.push_back(std::bit_cast<std::uint32_t>(f));
  return out;
}

// Covers integer and float samples in four document modes, because the adjustments take different
// paths there. The last pixel has an alpha of -0.0, which has to count as transparent just like
// 0.0.
TEST(AdjustEntry, TransparentPixelsAndUnsupportedStayBitForBit) {
  // Transparent pixels carry odd colours (NaN, negative, above 1) that any kind would change.
  const std::vector<float> transparent{0.3f,  NaN,   2.0f, 0.0f, -0.5f, 0.25f,
                                       0.75f, -1.0f, 0.9f, 0.1f, 0.5f,  -0.0f};
  const std::vector<std::uint8_t> modes{1, 3, compose::kModeCmyk, compose::kModeLab};
  for (const auto &adjustment : every_kind())
    for (std::uint8_t mode : modes)
      for (std::uint8_t sample : {compose::kSampleU8, compose::kSampleF32}) {
        // The call works in place, so each combination starts from a fresh copy.
        std::vector<float> run = transparent;
        compose::apply_adjustment_to_pixels(adjustment, PixelRun::unplaced(run),
                                            ToneSettings{false, 1, sample}, mode);
        EXPECT_EQ(bits(run), bits(transparent))
            << "kind " << adjustment.index() << " mode " << int(mode);
      }
  // An unsupported adjustment has to leave a fully visible pixel alone too, not just the
  // transparent ones above.
  std::vector<float> opaque{0.3f, 0.6f, 0.9f, 1};
  const auto before = opaque;
  compose::apply_adjustment_to_pixels(doc::UnsupportedAdjustment{}, PixelRun::unplaced(opaque), {},
                                      3);
  EXPECT_EQ(opaque, before);
  // An empty run has nothing to compare; the loop only shows that each kind returns normally from
  // it.
  std::vector<float> empty;
  for (const auto &adjustment : every_kind())
    compose::apply_adjustment_to_pixels(adjustment, PixelRun::unplaced(empty), {}, 3);
}

TEST(AdjustEntry, AlphaIsNeverChangedAndNaNAlphaCountsAsVisible) {
  for (const auto &adjustment : every_kind()) {
    // An unsupported adjustment changes nothing, so comparing its two pixels would prove nothing.
    if (std::holds_alternative<doc::UnsupportedAdjustment>(adjustment))
      continue;
    // Two pixels with the same colour, one at alpha 0.5 and one at NaN. If the second were skipped
    // as invisible, its red would stay 0.2 while the first one moved.
    std::vector<float> run{0.2f, 0.4f, 0.6f, 0.5f, 0.2f, 0.4f, 0.6f, NaN};
    compose::apply_adjustment_to_pixels(adjustment, PixelRun::unplaced(run), {}, 3);
    EXPECT_EQ(run[3], 0.5f) << adjustment.index();
    EXPECT_TRUE(std::isnan(run[7])) << adjustment.index();
    EXPECT_EQ(run[4], run[0]) << "NaN alpha pixel adjusted like the other, kind "
                              << adjustment.index();
  }
}

TEST(AdjustEntry, InvertFollowsTheDocumentMode) {
  std::vector<float> rgb{0.2f, 0.5f, 0.9f, 1};
  compose::apply_adjustment_to_pixels(doc::Invert{}, PixelRun::unplaced(rgb), {}, 3);
  EXPECT_FLOAT_EQ(rgb[0], 0.8f);
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);
  EXPECT_FLOAT_EQ(rgb[2], 0.1f);

  // In a CMYK document the four inks are inverted instead of the RGB values, so the expected
  // colour is built from 1 - ink, black included, and converted back.
  std::vector<float> px{0.2f, 0.5f, 0.9f, 1};
  const color::Cmyk c = color::rgb_to_cmyk_thread(px[0], px[1], px[2]);
  const color::Rgb expected = color::cmyk_to_rgb_cached({1 - c[0], 1 - c[1], 1 - c[2], 1 - c[3]});
  compose::apply_adjustment_to_pixels(doc::Invert{}, PixelRun::unplaced(px), {},
                                      compose::kModeCmyk);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(px[k], expected[k], 1e-5f);
}

// Checks that the CMYK document mode sends these kinds through the inks, both with neutral
// settings and with one that visibly shifts the colour.
TEST(AdjustEntry, CmykDocumentsAdjustInvertedInks) {
  // Neutral settings on the ink paths give back the CMYK round trip of the colour.
  const float r = 0.7f, g = 0.4f, b = 0.2f;
  // Converting to inks and back does not return the colour exactly, so this round trip, and not r,
  // g and b, is the reference for both halves of the test.
  const color::Rgb trip = color::cmyk_to_rgb_cached(color::rgb_to_cmyk_thread(r, g, b));
  for (const doc::Adjustment &a :
       {doc::Adjustment{doc::ColorBalance{}}, doc::Adjustment{doc::HueSaturation{}},
        doc::Adjustment{doc::BrightnessContrast{0, 0, false}}}) {
    std::vector<float> run{r, g, b, 1};
    compose::apply_adjustment_to_pixels(a, PixelRun::unplaced(run), {}, compose::kModeCmyk);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(run[k], trip[k], 2e-3f) << a.index();
  }
  // A Color Balance that lifts red removes cyan ink.
  doc::ColorBalance warm{{}, {60, 0, 0}, {}, false};
  std::vector<float> run{r, g, b, 1};
  compose::apply_adjustment_to_pixels(warm, PixelRun::unplaced(run), {}, compose::kModeCmyk);
  // Measured against the round trip, so that conversion error cannot pass for the lift; the margin
  // of 0.02 is ten times the tolerance used above.
  EXPECT_GT(run[0], trip[0] + 0.02f);
}

// Default Levels give identity tables, so no channel is active and the colours before and after
// are the same. The comparison is exact because even a tiny conversion error would show that the
// pixel had been rebuilt.
TEST(AdjustEntry, UnchangedInksOrLabKeepRgbExactly) {
  // Identity tables in the Cmyk and Lab spaces must not round-trip the colour.
  const std::vector<float> source{0.123f, 0.456f, 0.789f, 1, 0.01f, 0.99f, 0.5f, 1};
  for (auto space : {doc::AdjustmentSpace::Cmyk, doc::AdjustmentSpace::Lab}) {
    doc::Levels levels;
    levels.space = space;
    std::vector<float> run = source;
    compose::apply_adjustment_to_pixels(levels, PixelRun::unplaced(run), {}, 3);
    EXPECT_EQ(run, source);
  }
}

TEST(AdjustEntry, DifferenceRuleMovesRgbByTheConversionDelta) {
  doc::Levels levels;
  levels.space = doc::AdjustmentSpace::Lab;
  levels.per_channel[0].out_white = 0.8f; // darkens L
  std::vector<float> run{0.3f, 0.6f, 0.4f, 1};
  const color::Lab before = color::rgb_to_lab(0.3f, 0.6f, 0.4f);
  // The table works on 0 to 1 while L runs from 0 to 100, hence the division here and the
  // multiplication when the colour is converted back.
  const float l2 =
      compose::lut_lookup(compose::tone_lut_set(levels, compose::kSampleNone)[0], before[0] / 100);
  // Both colours come back from Lab, and only their difference is added to the original RGB. The
  // error of the round trip is in both and largely cancels out.
  const color::Rgb a = color::lab_to_rgb(before[0], before[1], before[2]);
  const color::Rgb b = color::lab_to_rgb(l2 * 100, before[1], before[2]);
  compose::apply_adjustment_to_pixels(levels, PixelRun::unplaced(run), {}, 3);
  EXPECT_NEAR(run[0], 0.3f + b[0] - a[0], 1e-5f);
  EXPECT_NEAR(run[1], 0.6f + b[1] - a[1], 1e-5f);
  EXPECT_NEAR(run[2], 0.4f + b[2] - a[2], 1e-5f);
}

// Applies a dithered gradient map to flat grey, so whatever differs from 0.5 in the result is the
// dither offset of that position.
TEST(AdjustEntry, DitherRepeatsEveryFourPixelsWithSixteenOffsets) {
  doc::GradientMap map; // black to white: a grey stays at its luma before the dither
  map.dither = true;
  const geom::IntRect rect{5, 9, 13, 17}; // 8 x 8, not aligned to the Bayer cell
  std::vector<float> run(8 * 8 * 4);
  for (std::size_t i = 0; i < 64; ++i)
    run[4 * i] = run[4 * i + 1] = run[4 * i + 2] = 0.5f, run[4 * i + 3] = 1;
  compose::apply_adjustment_to_pixels(map, PixelRun{run, rect}, {}, 3);
  std::set<float> offsets;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float d = run[4 * std::size_t(y * 8 + x)] - 0.5f;
      // The offset stays within half of an 8-bit step: half of 1/255 is 1/510. The small extra
      // allows for float rounding.
      EXPECT_LT(std::fabs(d), 1.0f / 510 + 1e-6f);
      // Positions count from the origin of the rectangle, so the first pixel uses (5, 9) and not
      // (0, 0). Adding 0.5 back compares at the size of the stored pixel, since the subtraction
      // has already lost low bits of d.
      EXPECT_FLOAT_EQ(d + 0.5f, 0.5f + compose::dither_offset(5 + x, 9 + y));
      // Compares each row with the one four further on, wrapping inside the block: row 6 is
      // compared with row 2.
      EXPECT_EQ(run[4 * std::size_t(y * 8 + x)], run[4 * std::size_t(((y + 4) % 8) * 8 + x)]);
      // The 8 x 8 positions cover the 4 x 4 pattern four times, so 64 insertions leave 16 distinct
      // values.
      offsets.insert(compose::dither_offset(x, y));
    }
  EXPECT_EQ(offsets.size(), 16u);
}

TEST(AdjustEntry, LargeRunsMatchPixelByPixelResults) {
  // A run large enough to be split over the pool gives every pixel what it gets alone at its
  // place, dither positions included.
  const geom::IntRect rect{-3, 7, 397, 207}; // 400 x 200
  const std::size_t n = 400 * 200;
  std::vector<float> run(n * 4);
  // The periods 97, 89 and 53 are primes whose product is above 80000, so no colour occurs twice
  // and a mixed-up pixel shows. Each fifth pixel is transparent.
  for (std::size_t i = 0; i < n; ++i) {
    run[4 * i] = static_cast<float>(i % 97) / 96;
    run[4 * i + 1] = static_cast<float>(i % 89) / 88;
    run[4 * i + 2] = static_cast<float>(i % 53) / 52;
    run[4 * i + 3] = i % 5 == 0 ? 0.0f : 1.0f;
  }
  doc::GradientMap map{
      {{0, {0.1f, 0.2f, 0.3f}}, {0.6f, {0.9f, 0.4f, 0.1f}}, {1, {1, 1, 1}}}, false, true};
  for (const doc::Adjustment &a : {doc::Adjustment{map}, every_kind()[5], every_kind()[12]}) {
    std::vector<float> whole = run;
    compose::apply_adjustment_to_pixels(a, PixelRun{whole, rect}, {}, 3);
    // Checking one pixel in 37 keeps the test quick. As 37 shares no factor with 400 or 5, the
    // samples move through all columns and include transparent pixels.
    for (std::size_t i = 0; i < n; i += 37) {
      std::vector<float> one(run.begin() + std::ptrdiff_t(4 * i),
                             run.begin() + std::ptrdiff_t(4 * i + 4));
      // Index 407 is column 7 of row 1, which gives x = -3 + 7 = 4 and y = 7 + 1 = 8. The signed
      // 64-bit cast keeps the negative origin from turning into a huge unsigned number.
      const auto x = static_cast<std::int32_t>(rect.x0 + std::int64_t(i % 400));
      const auto y = static_cast<std::int32_t>(rect.y0 + std::int64_t(i / 400));
      compose::apply_adjustment_to_pixels(a, PixelRun{one, {x, y, x + 1, y + 1}}, {}, 3);
      ASSERT_EQ(one, std::vector<float>(whole.begin() + std::ptrdiff_t(4 * i),
                                        whole.begin() + std::ptrdiff_t(4 * i + 4)))
          << "kind " << a.index() << " pixel " << i;
    }
  }
}

// Feeds NaN, infinities and huge finite settings to the adjustments and asks only that the pixels
// stay finite; which colour comes out is not fixed here.
TEST(AdjustEntry, NonFiniteAndOutOfRangeValuesGiveDefinedPixels) {
  doc::Levels levels;
  levels.master = {NaN, Inf, NaN, -Inf, NaN};
  doc::Curves curves;
  curves.master = {{NaN, NaN}, {0.5f, Inf}};
  doc::HueSaturation hs;
  hs.hue = NaN;
  hs.saturation = Inf;
  hs.ranges[2] = {NaN, Inf, -Inf, {NaN, 10, Inf, 40}};
  doc::ColorLookup lookup;
  // The size claims far more entries than the 24 floats stored, and its cube does not fit in 64
  // bits, so a length check has to survive overflow as well.
  lookup.size = 0xFFFFFFFFu;
  lookup.lut = std::make_shared<const std::vector<float>>(24, 0.5f);
  doc::BlackWhite bw;
  bw.weights = {NaN, Inf, -Inf, 1e30f, -1e30f, NaN};
  doc::SelectiveColor sc;
  sc.adjustments[7] = {NaN, Inf, -Inf, NaN};
  doc::SelectiveColor huge_sc;
  // The largest float is about 3.4e38, so adding two of these already gives infinity, and
  // subtracting infinities gives NaN.
  huge_sc.adjustments[7] = {3e38f, 3e38f, 3e38f, 3e38f};
  doc::HueSaturation huge_hs;
  for (auto &r : huge_hs.ranges)
    r.saturation = 3e38f, r.hue = 3e38f;
  const std::vector<doc::Adjustment> bad{
      doc::BrightnessContrast{NaN, Inf, true}, doc::BrightnessContrast{-Inf, NaN, false}, levels,
      curves, doc::Exposure{NaN, Inf, NaN}, doc::Vibrance{NaN, Inf}, hs,
      doc::ColorBalance{{NaN, 1e9f, -1e9f}, {Inf, 0, 0}, {0, NaN, 0}, true}, bw,
      doc::PhotoFilter{{NaN, 2, -1}, NaN, true},
      doc::ChannelMixer{{{{NaN, Inf, 0, 0}, {0, 1, 0, -Inf}, {0, 0, 1, 0}}}, true}, lookup,
      doc::Posterize{0xFFFFFFFFu}, doc::Threshold{NaN}, doc::GradientMap{{}, true, true}, sc,
      // Finite but far beyond the sliders: the formulas must not overflow into NaN.
      doc::Vibrance{3e33f, 1e21f}, doc::BrightnessContrast{1e30f, 0, false},
      doc::BrightnessContrast{-1e30f, 1e30f, false},
      doc::ChannelMixer{{{{3e38f, 3e38f, 0, -3e38f}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, false}, huge_sc,
      huge_hs};
  for (const auto &adjustment : bad)
    for (std::uint8_t mode : {std::uint8_t{3}, compose::kModeCmyk, compose::kModeLab})
      for (std::uint8_t sample : {compose::kSampleU8, compose::kSampleU16, compose::kSampleNone}) {
        // A colour, pure black and pure white: the last two have no saturation and sit at the ends
        // of the range, where divisions by a spread or by a maximum can fail.
        std::vector<float> run{0.2f, 0.5f, 0.8f, 1, 0, 0, 0, 1, 1, 1, 1, 1};
        compose::apply_adjustment_to_pixels(adjustment, PixelRun::unplaced(run),
                                            ToneSettings{true, 1.732f, sample}, mode);
        for (float v : run)
          EXPECT_TRUE(std::isfinite(v)) << "kind " << adjustment.index() << " mode " << int(mode)
                                        << " sample " << int(sample);
      }
}

} // namespace
