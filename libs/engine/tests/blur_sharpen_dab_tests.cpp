// The Blur and Sharpen dab processor: the mix weight from coverage, strength and spacing, the
// sigma limits, the untouched block outside the dab, and sharpening within the 3 x 3 range.

#include "channel_cmds/blur_sharpen_dab.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One grey channel without alpha: a bright column at x = 4 on 0.2, over 9 x 5 pixels.
std::vector<float> dab_block() {
  std::vector<float> samples(9 * 5, 0.2f);
  for (std::size_t y = 0; y < 5; ++y)
    samples[y * 9 + 4] = 0.8f;
  return samples;
}

engine::BlurSharpenSettings grey_settings(bool sharpen, float strength, float spacing,
                                          bool protect = true) {
  return engine::blur_sharpen_settings(sharpen, 10, strength, spacing, protect, false, 1);
}

TEST(BlurSharpenDab, MixWeightAndOverlap) {
  struct Case {
    float coverage, strength, spacing;
    double weight; // of the filtered value
  };
  const Case cases[] = {
      {1, 100, 100, 1.0},    {0.5f, 100, 25, 1 - std::pow(0.5, 0.25)},
      {0.5f, 100, 300, 0.5}, {1, 1, 100, 0.01},
      {0, 100, 100, 0},
  };
  const geom::IntRect rect{0, 0, 9, 5};
  std::vector<float> reference = dab_block();
  const std::vector<float> full(45, 1.0f);
  engine::blur_sharpen_dab(grey_settings(false, 100, 100), {reference, rect, 1},
                           {rect, full}); // the filtered values
  for (const Case &c : cases) {
    std::vector<float> samples = dab_block();
    const std::vector<float> coverage(45, c.coverage);
    engine::blur_sharpen_dab(grey_settings(false, c.strength, c.spacing), {samples, rect, 1},
                             {rect, coverage});
    const double expected = 0.8 + (reference[2 * 9 + 4] - 0.8) * c.weight;
    EXPECT_NEAR(samples[2 * 9 + 4], expected, 1e-5) << c.coverage << " " << c.spacing;
  }
  std::vector<float> samples = dab_block();
  const std::vector<float> coverage(4, 1.0f);
  engine::blur_sharpen_dab(grey_settings(false, 100, 100), {samples, rect, 1},
                           {{20, 20, 22, 22}, coverage});
  EXPECT_EQ(samples, dab_block()) << "a dab off the block changes nothing";
  EXPECT_EQ(engine::blur_sharpen_settings(false, 10, 50, 25, true, true, 3).sigma, 1.0f);
  EXPECT_EQ(engine::blur_sharpen_settings(false, 200, 50, 25, true, true, 3).sigma, 4.0f);
  EXPECT_EQ(engine::blur_sharpen_step_name(true), "Sharpen Tool");
}

TEST(BlurSharpenDab, SharpenKeepsWithinTheNeighbourhoodWhenProtected) {
  const geom::IntRect rect{0, 0, 9, 5};
  const std::vector<float> coverage(45, 1.0f);
  std::vector<float> kept = dab_block();
  engine::blur_sharpen_dab(grey_settings(true, 100, 100, true), {kept, rect, 1}, {rect, coverage});
  for (const float v : kept) {
    EXPECT_GE(v, 0.2f - 1e-6f);
    EXPECT_LE(v, 0.8f + 1e-6f);
  }
  std::vector<float> free = dab_block();
  engine::blur_sharpen_dab(grey_settings(true, 100, 100, false), {free, rect, 1}, {rect, coverage});
  EXPECT_GT(free[2 * 9 + 4], 0.8f) << "without protection the peak overshoots";
}

} // namespace
