// Whole-pixel registration and layer-stack blending on small synthetic planes: a known shift
// found through aliasing, flat images refused, the sharpest layer chosen, seams by depth
// inside each layer and a multi-band blend that keeps a uniform picture uniform.

#include "algo/align_translation.hpp"
#include "algo/focus_stack.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float stack_noise(std::int32_t x, std::int32_t y) {
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  h ^= h >> 13;
  h *= 1274126177u;
  return float(h % 1000u) / 1000.0f;
}

// Noise smoothed over 3 x 3, sampled at (x - sx, y - sy).
algo::LumaImage shifted_noise(std::uint32_t w, std::uint32_t h, std::int32_t sx, std::int32_t sy) {
  algo::LumaImage image{{}, std::vector<float>(std::size_t(w) * h, 1.0f), w, h};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      float sum = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          sum += stack_noise(std::int32_t(x) - sx + i, std::int32_t(y) - sy + j);
      image.luma.push_back(sum / 9);
    }
  return image;
}

TEST(AlignTranslation, FindsKnownShiftsAndRefusesFlatImages) {
  for (const auto &[sx, sy] : {std::pair{0, 0}, {5, -3}, {-12, 9}, {31, 2}}) {
    const auto reference = shifted_noise(200, 140, 0, 0);
    const auto moving = shifted_noise(200, 140, sx, sy);
    const auto found = algo::estimate_translation(reference, moving);
    ASSERT_TRUE(found.has_value()) << sx << "," << sy;
    EXPECT_EQ(found->dx, -sx);
    EXPECT_EQ(found->dy, -sy);
    EXPECT_GT(found->correlation, 0.9);
  }
  algo::LumaImage flat{std::vector<float>(64 * 64, 0.5f), std::vector<float>(64 * 64, 1.0f), 64,
                       64};
  EXPECT_FALSE(algo::estimate_translation(flat, flat).has_value());
  algo::LumaImage other = flat;
  other.width = 32;
  EXPECT_FALSE(algo::estimate_translation(flat, other).has_value()) << "sizes must match";
}

TEST(FocusStack, SharpestLayerSeamsAndUniformBlend) {
  constexpr std::uint32_t w = 64, h = 32;
  std::vector<algo::FloatPlane> luma(2, algo::FloatPlane(w * h, 0.5f));
  const std::vector<algo::FloatPlane> alpha(2, algo::FloatPlane(w * h, 1.0f));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      luma[x < w / 2 ? 0 : 1][y * w + x] = (x + y) % 2 ? 0.9f : 0.1f;
  const auto masks = algo::focus_select_masks(w, h, luma, alpha);
  EXPECT_EQ(masks[0][10 * w + 5], 1.0f);
  EXPECT_EQ(masks[1][10 * w + 60], 1.0f);
  for (std::size_t i = 0; i < w * h; ++i)
    EXPECT_EQ(masks[0][i] + masks[1][i], 1.0f) << "every pixel has exactly one layer";

  // Two overlapping layers: each keeps the pixels deepest inside it.
  std::vector<algo::FloatPlane> cover(2, algo::FloatPlane(w * h, 0.0f));
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      cover[0][y * w + x] = x < 40 ? 1.0f : 0.0f;
      cover[1][y * w + x] = x >= 24 ? 1.0f : 0.0f;
    }
  const std::size_t order[] = {0, 1};
  const auto seams = algo::seam_masks(w, h, cover, order);
  EXPECT_EQ(seams[0][16 * w + 5], 1.0f);
  EXPECT_EQ(seams[1][16 * w + 60], 1.0f);
  EXPECT_EQ(seams[0][16 * w + 60], 0.0f);

  // A picture that is the same in both layers blends to itself.
  const std::vector<std::vector<float>> samples(2, std::vector<float>(w * h, 0.25f));
  const auto blended =
      algo::multiband_blend(w, h, 1, samples, seams, algo::automatic_pyramid_depth(w, h));
  for (const float v : blended)
    EXPECT_NEAR(v, 0.25f, 1e-5f);
  EXPECT_EQ(algo::automatic_pyramid_depth(w, h), 1u);
  EXPECT_EQ(algo::automatic_pyramid_depth(1000, 800), 5u);
}

} // namespace
