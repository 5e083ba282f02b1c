/*
 * Checks that blending image layers can hold back the overshoot that appears where layers of
 * unlike brightness meet. The first test drives the limiter alone on a six-sample step with
 * ringing added. The second sends a two-layer stack through the complete blend, once with the halo
 * amount at 0 and once at 8. Its masks serve twice: as input to the plain multiband blend, and to
 * rebuild the picture of hard picks whose local range bounds the limited result.
 */
#include "algo/pyramid_blend.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(LimitHalos, PullsOvershootBackTowardsTheLocalRange) {
  const std::vector<float> sharpest{0, 0, 0, 1, 1, 1};
  const std::vector<float> ringing{0, 0, -0.2f, 1.2f, 1, 1};
  struct Case {
    float amount;
    float at2, at3;
  };
  // The samples around the step span 0 to 1, so both ringing values overshoot by 0.2. Amount 4
  // removes half of that, giving -0.1 and 1.1, and 8 removes it all. Amounts below 0 act as 0 and
  // amounts above 8 as 8.
  for (const Case c : {Case{0, -0.2f, 1.2f}, Case{-1, -0.2f, 1.2f}, Case{4, -0.1f, 1.1f},
                       Case{8, 0, 1}, Case{20, 0, 1}}) {
    // The limiter works in place, so each amount needs a fresh copy.
    std::vector<float> blended = ringing;
    algo::limit_halos(6, 1, 1, sharpest, 1, c.amount, blended);
    EXPECT_NEAR(blended[2], c.at2, 1e-6) << c.amount;
    EXPECT_NEAR(blended[3], c.at3, 1e-6) << c.amount;
    EXPECT_EQ(blended[0], 0.0f);
    EXPECT_EQ(blended[5], 1.0f);
  }
}

// Two grey layers of unlike brightness, A textured (so sharpest) on the left half and B on the
// right: the bands carry the brightness step across the seam.
struct HaloStack {
  static constexpr std::uint32_t w = 256, h = 128;
  std::vector<std::vector<float>> samples;
  std::vector<algo::FloatPlane> luma, alpha;
  HaloStack() {
    for (int layer = 0; layer < 2; ++layer) {
      std::vector<float> s;
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          const bool textured = layer == 0 ? x < w / 2 : x >= w / 2;
          // The grain runs from 0 to 0.1 in steps of 0.025; x = 1, y = 0 gives 7 % 5 = 2, hence
          // 0.05.
          const float grain = textured ? 0.1f * float((x * 7 + y * 13) % 5) / 4.0f : 0.0f;
          s.push_back((layer == 0 ? 0.3f : 0.6f) + grain);
        }
      // With one grey channel the samples double as luma. The copy and the size must be taken
      // before the move below empties the vector.
      luma.push_back(s);
      alpha.push_back(algo::FloatPlane(s.size(), 1.0f));
      samples.push_back(std::move(s));
    }
  }
};

TEST(BlendPyramids, NoHaloStepIsThePlainMultibandBlendAndTheFullStepStaysInRange) {
  const HaloStack stack;
  const auto masks = algo::focus_select_masks(stack.w, stack.h, stack.luma, stack.alpha);
  const auto plain = algo::multiband_blend(stack.w, stack.h, 1, stack.samples, masks,
                                           algo::automatic_pyramid_depth(stack.w, stack.h));
  // The comparison is exact, so amount 0 must leave the blended values untouched.
  EXPECT_EQ(algo::blend_pyramids(stack.w, stack.h, 1, stack.samples, stack.luma, stack.alpha,
                                 {std::nullopt, 1, 2, 0}),
            plain);
  const auto limited = algo::blend_pyramids(stack.w, stack.h, 1, stack.samples, stack.luma,
                                            stack.alpha, {std::nullopt, 1, 2, 8});
  ASSERT_EQ(limited.size(), plain.size());
  std::size_t outside = 0;
  for (std::uint32_t y = 0; y < stack.h; ++y)
    for (std::uint32_t x = 0; x < stack.w; ++x) {
      // The samples lie between 0.3 and 0.7, so these starting values give way to the first pixel
      // of the window.
      float lo = 2, hi = -1;
      // The coordinates are unsigned: near the top or left edge, y - 4 would wrap round instead of
      // going negative.
      for (std::uint32_t yy = y > 4 ? y - 4 : 0; yy <= std::min(stack.h - 1, y + 4); ++yy)
        for (std::uint32_t xx = x > 4 ? x - 4 : 0; xx <= std::min(stack.w - 1, x + 4); ++xx) {
          const std::size_t i = std::size_t(yy) * stack.w + xx;
          const float v = masks[0][i] > 0.5f ? stack.samples[0][i] : stack.samples[1][i];
          lo = std::min(lo, v), hi = std::max(hi, v);
        }
      const float v = limited[std::size_t(y) * stack.w + x];
      outside += v < lo - 1e-6f || v > hi + 1e-6f;
    }
  EXPECT_EQ(outside, 0u);
}

} // namespace
