/*
 * Checks black and white, photo filter, channel mixer and selective color against results worked
 * out by hand. Colours mostly go through apply_rgb, which sends a single pixel through the general
 * adjustment entry, while the filter matrix and the selective color formula are also called
 * directly. Several cases run with both 8-bit and float settings, because rounding and clipping of
 * the result differ between them.
 */
#include "compose/adjust.hpp"
#include "compose/photo_filter.hpp"
#include "compose/selective_color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Rgb = std::array<float, 3>;

// Wraps the colour in one opaque pixel, since a transparent one would come back unchanged, and
// applies the adjustment in document mode 3.
Rgb apply_rgb(const doc::Adjustment &a, const Rgb &c, compose::ToneSettings tone = {}) {
  std::vector<float> run{c[0], c[1], c[2], 1};
  compose::apply_adjustment_to_pixels(a, compose::PixelRun::unplaced(run), tone, 3);
  return {run[0], run[1], run[2]};
}

void expect_near(const Rgb &a, const Rgb &b, float tol) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(a[i], b[i], tol) << "channel " << i;
}

const compose::ToneSettings kF32{true, 1, compose::kSampleF32};
const compose::ToneSettings kU8{false, 1, compose::kSampleU8};

TEST(BlackWhite, WeightsPickTheRanges) {
  doc::BlackWhite all{{100, 100, 100, 100, 100, 100}, std::nullopt};
  doc::BlackWhite none{{0, 0, 0, 0, 0, 0}, std::nullopt};
  // With all weights at 100 the grey is the largest channel, 0.7; with all at 0 it is the
  // smallest, 0.2.
  expect_near(apply_rgb(all, {0.2f, 0.7f, 0.4f}), {0.7f, 0.7f, 0.7f}, 1e-6f);
  expect_near(apply_rgb(none, {0.2f, 0.7f, 0.4f}), {0.2f, 0.2f, 0.2f}, 1e-6f);
  // (0.5, 0.5, 0.2): reds primary (r wins the tie), yellows secondary.
  doc::BlackWhite yellows{{0, 100, 0, 0, 0, 0}, std::nullopt};
  // The grey starts from the smallest channel, 0.2. Yellows add the middle minus the smallest,
  // 0.3, which gives 0.5; reds add the largest minus the middle, which is 0 here.
  expect_near(apply_rgb(yellows, {0.5f, 0.5f, 0.2f}), {0.5f, 0.5f, 0.5f}, 1e-6f);
  doc::BlackWhite reds{{100, 0, 0, 0, 0, 0}, std::nullopt};
  expect_near(apply_rgb(reds, {0.5f, 0.5f, 0.2f}), {0.2f, 0.2f, 0.2f}, 1e-6f);
  // A tint keeps the grey's luma.
  doc::BlackWhite tinted;
  tinted.tint = doc::kBlackWhiteDefaultTint;
  const Rgb out = apply_rgb(tinted, {0.3f, 0.6f, 0.2f}, kU8);
  const Rgb grey = apply_rgb(doc::BlackWhite{}, {0.3f, 0.6f, 0.2f}, kU8);
  // The weights are those of the luma, so the tinted colour has to weigh as much as the untinted
  // grey made with the same default settings.
  EXPECT_NEAR(0.3f * out[0] + 0.59f * out[1] + 0.11f * out[2], grey[0], 1e-5f);
  EXPECT_GT(out[0], out[2]);
}

TEST(PhotoFilter, MatrixAndDensity) {
  // A density of NaN is treated like 0: both give the identity matrix.
  for (float density : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const auto m = compose::adjust::photo_filter_matrix({1, 0.5f, 0}, density, false);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(m[std::size_t(3 * r + c)], r == c ? 1.0f : 0.0f, 1e-5f);
  }
  doc::PhotoFilter off{{1, 0.5f, 0}, 0, false};
  // Float samples keep values outside 0 to 1, so 1.5 and -0.1 have to come through unclipped.
  expect_near(apply_rgb(off, {1.5f, 0.3f, -0.1f}, kF32), {1.5f, 0.3f, -0.1f}, 1e-5f);
  expect_near(apply_rgb(off, {0.7f, 0.3f, 0.1f}, kU8), {0.7f, 0.3f, 0.1f}, 1e-5f);
  // Normalised, the filter keeps the luminance (XYZ Y) of white.
  const auto warm = compose::adjust::photo_filter_matrix({1, 0.5f, 0}, 1, true);
  // Each row sum is what the matrix makes of one channel of white; the factors then weigh the
  // three into a luminance, which has to stay 1.
  const float y = 0.222504f * (warm[0] + warm[1] + warm[2]) +
                  0.716878f * (warm[3] + warm[4] + warm[5]) +
                  0.060618f * (warm[6] + warm[7] + warm[8]);
  EXPECT_NEAR(y, 1.0f, 1e-4f);
  const Rgb filtered = apply_rgb(doc::PhotoFilter{{1, 0.5f, 0}, 1, false}, {0.8f, 0.8f, 0.8f});
  EXPECT_GT(filtered[0], filtered[2]);
}

TEST(ChannelMixer, KnownColours) {
  const doc::ChannelMixer identity;
  // A tolerance of 0 demands that the default mixer returns the colour exactly.
  expect_near(apply_rgb(identity, {0.25f, 0.5f, 0.75f}, kU8), {0.25f, 0.5f, 0.75f}, 0);
  // Swap red and blue; the constant adds to green.
  doc::ChannelMixer swap{{{{0, 0, 1, 0}, {0, 1, 0, 0.1f}, {1, 0, 0, 0}}}, false};
  expect_near(apply_rgb(swap, {0.2f, 0.5f, 0.9f}, kU8), {0.9f, 0.6f, 0.2f}, 1e-6f);
  // Float documents: coefficients at 1/1024 steps, the constant at 255/512 of its value.
  doc::ChannelMixer f{{{{0.3f, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}}}, false};
  const Rgb out = apply_rgb(f, {1, 0.5f, 0.25f}, kF32);
  // 0.3 x 1024 is 307.2, which is rounded to 307 steps.
  EXPECT_FLOAT_EQ(out[0], 307.0f / 1024);
  EXPECT_FLOAT_EQ(out[1], 0.5f + 255.0f / 512);
  // With 8-bit settings the constant counts in full, and 0.5 + 1 is clipped to 1.
  EXPECT_FLOAT_EQ(apply_rgb(f, {1, 0.5f, 0.25f}, kU8)[1], 1.0f);
  // Monochrome uses the first row for every channel.
  doc::ChannelMixer mono{{{{0.4f, 0.4f, 0.2f, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}}, true};
  const float grey = 0.4f * 0.2f + 0.4f * 0.5f + 0.2f * 0.9f;
  expect_near(apply_rgb(mono, {0.2f, 0.5f, 0.9f}, kU8), {grey, grey, grey}, 1e-6f);
}

TEST(SelectiveColor, RangesAndModes) {
  std::array<std::array<float, 4>, 9> records{};
  records[0] = {100, 0, 0, 0}; // cyan into the reds
  // Absolute on pure red: only the reds weigh (1); red loses everything.
  expect_near(compose::adjust::selective_color({1, 0, 0}, false, records), {0, 0, 0}, 0);
  // Relative scales by 1 - value: pure red keeps its red.
  expect_near(compose::adjust::selective_color({1, 0, 0}, true, records), {1, 0, 0}, 0);
  // Mid grey: only the neutrals weigh.
  std::array<std::array<float, 4>, 9> neutral{};
  // The last value of 20 takes away 0.2 in absolute mode, 0.5 - 0.2 = 0.3; relative mode first
  // scales it by 1 - 0.5, which gives 0.5 - 0.1 = 0.4.
  neutral[7] = {0, 0, 0, 20};
  // Full settings in the neighbouring ranges would change the result strongly if they had any
  // weight at exactly 0.5.
  neutral[6] = neutral[8] = {100, 100, 100, 100};
  expect_near(compose::adjust::selective_color({0.5f, 0.5f, 0.5f}, true, neutral),
              {0.4f, 0.4f, 0.4f}, 1e-6f);
  expect_near(compose::adjust::selective_color({0.5f, 0.5f, 0.5f}, false, neutral),
              {0.3f, 0.3f, 0.3f}, 1e-6f);
}

} // namespace
