// Content-Aware Fill and its inpainting: a hole in a periodic texture filled close to the true
// texture (also against the image edge, and with colour adaptation over a brightness ramp),
// pixels outside the hole untouched, the same result on every run, the membrane fallback, the
// empty hole, cancellation and progress; the transformed source copies, the gain and bias fit
// and the rotation presets.

#include "algo/content_aware_fill.hpp"
#include "algo/inpaint.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 96 is a multiple of both 8 and 12, so the texture repeats a whole number of times, 12 across and
// 8 down.
constexpr std::uint64_t kCafSide = 96;
constexpr std::uint64_t kCafChannels = 3;

// A texture of period 8 across and 12 down, in three channels, optionally brightened left to
// right so that only a colour-adapted copy matches.
std::vector<float> caf_texture(float ramp = 0) {
  std::vector<float> image(kCafSide * kCafSide * kCafChannels);
  for (std::uint64_t y = 0; y < kCafSide; ++y)
    for (std::uint64_t x = 0; x < kCafSide; ++x) {
      const float u = static_cast<float>(x % 8) / 8.0f, v = static_cast<float>(y % 12) / 12.0f;
      const float lift = ramp * static_cast<float>(x) / kCafSide;
      float *p = image.data() + (y * kCafSide + x) * kCafChannels;
      // Nothing is clamped: with ramp 0.3 the lift comes close to 0.3 at the right edge and
      // samples can exceed 1. The third channel gets no lift, so a copy from another column needs
      // a correction in two channels only.
      p[0] = 0.5f + 0.4f * std::sin(6.2831853f * u) + lift;
      p[1] = 0.5f + 0.4f * std::cos(6.2831853f * v) + lift;
      p[2] = (x / 4 + y / 6) % 2 ? 0.8f : 0.2f;
    }
  return image;
}

// One byte per pixel, row by row, with 1 for yes: fill marks the hole, sampling marks pixels that
// may serve as source.
struct CafMasks {
  std::vector<std::uint8_t> fill, sampling;
};

// The bounds are half-open, so x1 and y1 are outside the hole and four zeros give an empty one.
// Sampling stays 1 inside the hole as well.
CafMasks caf_hole(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1) {
  CafMasks masks{std::vector<std::uint8_t>(kCafSide * kCafSide, 0),
                 std::vector<std::uint8_t>(kCafSide * kCafSide, 1)};
  for (std::uint64_t y = y0; y < y1; ++y)
    for (std::uint64_t x = x0; x < x1; ++x)
      masks.fill[y * kCafSide + x] = 1;
  return masks;
}

// The mean absolute difference over the hole, and whether every other sample is unchanged.
struct CafScore {
  float hole_error = 0;
  bool outside_untouched = true;
};

// The error is taken against truth but the untouched check against given, sample by sample and
// exactly. The hole must not be empty, because the sum is divided by the number of samples in it.
CafScore caf_score(const std::vector<float> &truth, const std::vector<float> &given,
                   const std::vector<float> &result, const CafMasks &masks) {
  CafScore score;
  double error = 0;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < masks.fill.size(); ++i)
    for (std::size_t k = 0; k < kCafChannels; ++k) {
      const std::size_t s = i * kCafChannels + k;
      if (masks.fill[i]) {
        error += std::abs(result[s] - truth[s]);
        ++counted;
      } else if (result[s] != given[s]) {
        score.outside_untouched = false;
      }
    }
  score.hole_error = static_cast<float>(error / static_cast<double>(counted));
  return score;
}

// The texture with the hole painted over in a flat colour, as a selection's pixels would be.
std::vector<float> caf_with_hole(std::vector<float> image, const CafMasks &masks) {
  for (std::size_t i = 0; i < masks.fill.size(); ++i)
    if (masks.fill[i])
      for (std::size_t k = 0; k < kCafChannels; ++k)
        image[i * kCafChannels + k] = 1.0f;
  return image;
}

TEST(ContentAwareFill, AHoleInAPeriodicTextureIsFilledCloseToTheTexture) {
  struct Case {
    const char *what;
    CafMasks masks;
    float ramp;
    algo::GainBiasParams colour;
    float bound;
  };
  // The colour values are the lowest gain, the highest gain and the largest bias. On the ramp, a
  // copy from one period away, 8 pixels, is off by 0.3 x 8 / 96 = 0.025, which a bias of up to
  // 0.04 can make good.
  const Case cases[] = {
      {"a hole in the middle", caf_hole(40, 36, 58, 56), 0, {}, 0.02f},
      {"a hole against the left and top edges", caf_hole(0, 0, 20, 18), 0, {}, 0.02f},
      {"a hole across the right edge", caf_hole(80, 30, 96, 50), 0, {}, 0.02f},
      {"colour adaptation over a brightness ramp",
       caf_hole(40, 36, 58, 56),
       0.3f,
       {0.9f, 1.1f, 0.04f},
       0.03f},
  };
  for (const Case &c : cases) {
    const std::vector<float> truth = caf_texture(c.ramp);
    const std::vector<float> given = caf_with_hole(truth, c.masks);
    algo::ContentAwareFillOptions options;
    options.colour = c.colour;
    const std::vector<float> result = algo::content_aware_fill_plain(
        kCafSide, kCafSide, kCafChannels, given, c.masks.fill, c.masks.sampling, options);
    const CafScore score = caf_score(truth, given, result, c.masks);
    EXPECT_LT(score.hole_error, c.bound) << c.what;
    EXPECT_TRUE(score.outside_untouched) << c.what;
  }
}

// Whole buffers are compared bit for bit, with colour adaptation on and a fixed seed, so the
// result may not depend on timing or on state left over from the first run.
TEST(ContentAwareFill, TheSameInputsGiveTheSameResult) {
  const CafMasks masks = caf_hole(30, 30, 50, 44);
  const std::vector<float> given = caf_with_hole(caf_texture(), masks);
  algo::ContentAwareFillOptions options;
  options.colour = {0.9f, 1.1f, 0.04f};
  options.seed = 7;
  const auto first = algo::content_aware_fill_plain(kCafSide, kCafSide, kCafChannels, given,
                                                    masks.fill, masks.sampling, options);
  const auto second = algo::content_aware_fill_plain(kCafSide, kCafSide, kCafChannels, given,
                                                     masks.fill, masks.sampling, options);
  EXPECT_EQ(first, second);
}

TEST(ContentAwareFill, WithoutSourcePatchesTheHoleGetsTheMembrane) {
  // Sampling only a thin frame: no 7 x 7 patch of source pixels exists.
  CafMasks masks = caf_hole(20, 20, 76, 76);
  // With the sampling mask cleared, no pixel may be copied, and the fill must fall back to
  // interpolating from the rim of the hole.
  std::fill(masks.sampling.begin(), masks.sampling.end(), 0);
  std::vector<float> flat(kCafSide * kCafSide * kCafChannels, 0.25f);
  const auto result = algo::content_aware_fill_plain(
      kCafSide, kCafSide, kCafChannels, caf_with_hole(flat, masks), masks.fill, masks.sampling, {});
  // The rim is 0.25 all round, so a smooth fill is 0.25 too. The painted 1.0 must not show through
  // anywhere.
  for (const float v : result)
    EXPECT_NEAR(v, 0.25f, 1e-3f);
}

TEST(ContentAwareFill, AnEmptyHoleCancellationAndProgress) {
  const std::vector<float> image = caf_texture();
  const CafMasks none = caf_hole(0, 0, 0, 0);
  std::vector<float> reported;
  const base::ProgressSink record = [&](float p) { reported.push_back(p); };
  const auto same = algo::content_aware_fill(kCafSide, kCafSide, kCafChannels, image, none.fill,
                                             none.sampling, {}, {}, record);
  // An empty hole is a success that returns the input exactly, and it reports no progress, not
  // even the final 1.
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, image);
  EXPECT_TRUE(reported.empty());

  const CafMasks hole = caf_hole(40, 40, 52, 52);
  // The callback asks to stop from the first call, so the result is empty instead of a partly
  // filled image.
  const auto cancelled = algo::content_aware_fill(
      kCafSide, kCafSide, kCafChannels, image, hole.fill, hole.sampling, {}, [] { return true; },
      record);
  EXPECT_FALSE(cancelled);

  // The cancelled run shared this sink and may have reported something; only the full run is to be
  // judged.
  reported.clear();
  ASSERT_TRUE(algo::content_aware_fill(kCafSide, kCafSide, kCafChannels, image, hole.fill,
                                       hole.sampling, {}, {}, record));
  ASSERT_FALSE(reported.empty());
  // 1.0 means finished and may come only once, at the end. Earlier reports stop at 0.99.
  EXPECT_EQ(reported.back(), 1.0f);
  for (std::size_t i = 0; i + 1 < reported.size(); ++i)
    EXPECT_LE(reported[i], 0.99f);
}

TEST(ContentAwareFill, TransformedCopiesAndAdaptationOptionsStillFill) {
  const CafMasks masks = caf_hole(40, 36, 56, 52);
  const std::vector<float> truth = caf_texture();
  const std::vector<float> given = caf_with_hole(truth, masks);
  algo::ContentAwareFillOptions options;
  options.mirror = true;
  options.scale = true;
  // Quarter and half turns are offered as extra sources. A quarter turn swaps the periods 8 and
  // 12, so such copies no longer match the texture exactly.
  options.rotation_angles = algo::rotation_adaptation_angles("full");
  const auto result = algo::content_aware_fill_plain(kCafSide, kCafSide, kCafChannels, given,
                                                     masks.fill, masks.sampling, options);
  const CafScore score = caf_score(truth, given, result, masks);
  EXPECT_TRUE(score.outside_untouched);
  // Looser than the 0.02 used for plain copies, since the larger choice of sources makes a near
  // match as likely to be picked as a true one.
  EXPECT_LT(score.hole_error, 0.12f);
}

TEST(SourceCopy, SizesAndTheMirroredMapping) {
  const std::uint64_t w = 5, h = 3;
  std::vector<float> image(w * h);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<float>(i);
  std::vector<std::uint8_t> allowed(w * h, 1);
  // The source has to refer to the mask and not copy it, because the change made to allowed
  // further down is expected to show through it.
  const algo::SourceImage source{image, allowed, w, h, 1};
  struct Case {
    float angle, scale;
    bool mirror;
    std::uint64_t width, height;
  };
  // A quarter turn swaps the sides, and scaled sides are rounded to the nearest pixel: 3 x 0.8 =
  // 2.4 gives 2, while 3 x 1.25 = 3.75 gives 4.
  const Case cases[] = {{0, 1, true, 5, 3},
                        {90, 1, false, 3, 5},
                        {180, 1, false, 5, 3},
                        {0, 0.8f, false, 4, 2},
                        {0, 1.25f, false, 6, 4}};
  for (const Case &c : cases) {
    const auto copy = algo::transformed_source_copy(source, c.angle, c.scale, c.mirror, {});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, c.width) << c.angle << " " << c.scale;
    EXPECT_EQ(copy->height, c.height) << c.angle << " " << c.scale;
  }
  const auto mirrored = algo::transformed_source_copy(source, 0, 1, true, {});
  EXPECT_EQ(mirrored->image[0], image[4]);
  // Mirroring reads column 4 - x, so (3, 1) takes its value from (1, 1).
  EXPECT_EQ(mirrored->image[1 * w + 3], image[1 * w + 1]);
  EXPECT_EQ(mirrored->valid[0], 1);
  allowed[1 * w + 1] = 0; // spoils the copies that read it
  const auto spoiled = algo::transformed_source_copy(source, 0, 1, true, {});
  // A copy pixel that reads a disallowed source pixel is marked invalid and its sample is set to
  // 0.
  EXPECT_EQ(spoiled->valid[1 * w + 3], 0);
  EXPECT_EQ(spoiled->image[1 * w + 3], 0.0f);
  // Cancellation is honoured even when the copy would be identical to the source.
  EXPECT_FALSE(algo::transformed_source_copy(source, 0, 1, false, [] { return true; }));
}

TEST(GainBiasFit, IdenticalPatchesAndConstantOffsets) {
  // Sums of the four values 0.2, 0.4, 0.6, 0.8.
  const float n = 4, s = 2.0f, ss = 0.04f + 0.16f + 0.36f + 0.64f;
  const algo::GainBias same = algo::fit_gain_bias({0.9f, 1.1f, 0.04f}, n, s, ss, s, ss);
  EXPECT_NEAR(same.gain, 1, 1e-5);
  EXPECT_NEAR(same.bias, 0, 1e-5);
  // The target is the source raised by 0.03 (within the limit) and by 0.1 (beyond it).
  for (const auto &[offset, bias] : {std::pair{0.03f, 0.03f}, {0.1f, 0.04f}}) {
    const float t = s + n * offset;
    // The sum of (v + offset) squared, expanded. For 0.1 it is 1.2 + 0.4 + 0.04 = 1.64 with t =
    // 2.4, so the variance stays 0.05 and the gain 1, while the bias is cut from 0.1 to 0.04.
    const float tt = ss + 2 * offset * s + n * offset * offset;
    const algo::GainBias fit = algo::fit_gain_bias({1, 1, 0.04f}, n, t, tt, s, ss);
    EXPECT_NEAR(fit.gain, 1, 1e-5) << offset;
    EXPECT_NEAR(fit.bias, bias, 1e-5) << offset;
  }
}

TEST(RotationAdaptation, NamesGiveTheirAngles) {
  EXPECT_EQ(algo::rotation_adaptation_angles("none"), std::vector<float>{});
  EXPECT_EQ(algo::rotation_adaptation_angles("low"), (std::vector<float>{-10, 10}));
  EXPECT_EQ(algo::rotation_adaptation_angles("medium"), (std::vector<float>{-20, 20}));
  EXPECT_EQ(algo::rotation_adaptation_angles("high"), (std::vector<float>{-35, 35}));
  EXPECT_EQ(algo::rotation_adaptation_angles("full"), (std::vector<float>{90, 180, 270}));
  // An unknown name is no error; it gives no extra angles, just as "none" does.
  EXPECT_EQ(algo::rotation_adaptation_angles("sideways"), std::vector<float>{});
}

} // namespace
