// The stages of the inpainting on small hand-made levels: the 2 x 2 reduction of pixels and
// labels, the source centres and the searched domain, the plain and gain-compensated patch
// distances with their bound, voting without usable matches, and cancellation at any point of a
// whole fill.

#include "inpaint_level.hpp"

#include "algo/content_aware_fill.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

using algo::inpaint::Level;

// A one-channel level of the given labels, pixel i holding `value(i)`.
Level stage_level(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> labels,
                  float (*value)(std::size_t), std::int32_t radius = 1) {
  Level level;
  level.width = width;
  level.height = height;
  level.channels = 1;
  level.radius = radius;
  level.labels = std::move(labels);
  level.image.resize(level.labels.size());
  for (std::size_t i = 0; i < level.image.size(); ++i)
    level.image[i] = value(i);
  algo::inpaint::prepare_level(level);
  return level;
}

float stage_index(std::size_t i) { return static_cast<float>(i); }
float stage_periodic(std::size_t i) { return static_cast<float>(i % 4) * 0.25f; }

TEST(InpaintStages, ReductionAveragesKnownColoursAndKeepsTheStrongestLabel) {
  struct Case {
    std::vector<std::uint8_t> block; // the 2 x 2 labels, row by row
    std::uint8_t label;
    float colour;
  };
  const Case cases[] = {
      {{2, 2, 2, 3}, 3, (0 + 1 + 2) / 3.0f},
      {{2, 2, 1, 0}, 1, (0 + 1 + 2) / 3.0f},
      {{0, 0, 0, 0}, 0, 0},
      {{2, 2, 2, 2}, 2, 1.5f},
  };
  for (const Case &c : cases) {
    const Level fine = stage_level(2, 2, c.block, stage_index);
    const Level coarse = algo::inpaint::reduce_level(fine);
    ASSERT_EQ(coarse.width, 1);
    EXPECT_EQ(coarse.labels[0], c.label);
    EXPECT_FLOAT_EQ(coarse.image[0], c.colour);
  }
  // An odd width: the last column reduces from its two left samples only.
  const Level odd = algo::inpaint::reduce_level(stage_level(3, 2, {1, 1, 2, 1, 1, 2}, stage_index));
  EXPECT_EQ(odd.labels[1], 2);
  EXPECT_FLOAT_EQ(odd.image[1], (2 + 5) / 2.0f);
}

TEST(InpaintStages, SourceCentresAndTheSearchedDomain) {
  // 7 x 5, all sources but a hole at (5, 2) and a known pixel at (1, 1).
  std::vector<std::uint8_t> labels(35, 2);
  labels[2 * 7 + 5] = 3;
  labels[1 * 7 + 1] = 1;
  const Level level = stage_level(7, 5, labels, stage_index);
  std::vector<std::uint8_t> expected(35, 0);
  // Centres need their whole 3 x 3 patch inside and of label 2.
  for (std::int64_t y = 1; y <= 3; ++y)
    for (std::int64_t x = 1; x <= 5; ++x)
      expected[static_cast<std::size_t>(y * 7 + x)] =
          std::abs(x - 5) > 1 && !(std::abs(x - 1) <= 1 && std::abs(y - 1) <= 1) ? 1 : 0;
  EXPECT_EQ(level.centres, expected);
  EXPECT_EQ(level.sources.size(), 5u);
  EXPECT_EQ((std::array{level.hole.x0, level.hole.y0, level.hole.x1, level.hole.y1}),
            (std::array<std::int64_t, 4>{5, 2, 6, 3}));
  EXPECT_EQ((std::array{level.domain.x0, level.domain.y0, level.domain.x1, level.domain.y1}),
            (std::array<std::int64_t, 4>{4, 1, 7, 4}));
  EXPECT_TRUE(std::all_of(level.search.begin(), level.search.end(), [](auto b) { return b; }));
}

TEST(InpaintStages, PatchDistancesPlainAndWithGainAndBias) {
  std::vector<std::uint8_t> labels(16 * 8, 2);
  labels[4 * 16 + 12] = 3;
  Level level = stage_level(16, 8, labels, stage_periodic);
  // (9, 3) and (13, 3) lie four columns apart: the same texture.
  EXPECT_EQ(algo::inpaint::patch_distance(level, 13, 3, 9, 3, algo::inpaint::kFar), 0.0f);
  const float shifted = algo::inpaint::patch_distance(level, 13, 3, 10, 3, algo::inpaint::kFar);
  EXPECT_GT(shifted, 0.0f);
  EXPECT_EQ(algo::inpaint::patch_distance(level, 13, 3, 10, 3, 0.0f), algo::inpaint::kFar);
  EXPECT_EQ(algo::inpaint::patch_distance(level, 13, 3, 10, 3, shifted), shifted);

  // Brighten the left half by a constant: plain comparison sees it, gain and bias do not while
  // the offset is within the limit, and see the excess beyond it.
  for (std::int64_t y = 0; y < 8; ++y)
    for (std::int64_t x = 0; x < 8; ++x)
      level.image[level.at(x, y)] += 0.03f;
  EXPECT_GT(algo::inpaint::patch_distance(level, 13, 3, 5, 3, algo::inpaint::kFar), 0.0008f);
  level.colour = {1, 1, 0.04f};
  EXPECT_NEAR(algo::inpaint::patch_distance(level, 13, 3, 5, 3, algo::inpaint::kFar), 0, 1e-6);
  level.colour = {1, 1, 0.01f};
  EXPECT_NEAR(algo::inpaint::patch_distance(level, 13, 3, 5, 3, algo::inpaint::kFar), 0.02f * 0.02f,
              1e-6);
}

TEST(InpaintStages, AVoteWithoutFiniteMatchesChangesNothing) {
  std::vector<std::uint8_t> labels(16 * 8, 2);
  labels[4 * 16 + 12] = 3;
  Level level = stage_level(16, 8, labels, stage_periodic);
  const std::vector<float> before = level.image;
  algo::inpaint::Field field{std::vector<algo::inpaint::Match>(level.search.size(), {9, 3}),
                             std::vector<float>(level.search.size(), algo::inpaint::kFar)};
  algo::inpaint::vote(level, field);
  EXPECT_EQ(level.image, before);
  // Every patch matched four columns to the left, where the texture repeats, rebuilds the hole
  // pixel (painted over first) exactly.
  level.image[4 * 16 + 12] = 1;
  for (std::int64_t y = level.domain.y0; y < level.domain.y1; ++y)
    for (std::int64_t x = level.domain.x0; x < level.domain.x1; ++x)
      field.matches[level.domain_at(x, y)] = {static_cast<std::int32_t>(x - 4),
                                              static_cast<std::int32_t>(y)};
  ASSERT_FALSE(algo::inpaint::rescore(level, field));
  algo::inpaint::vote(level, field);
  EXPECT_FLOAT_EQ(level.image[4 * 16 + 12], stage_periodic(4 * 16 + 12));
  level.image[4 * 16 + 12] = before[4 * 16 + 12];
  EXPECT_EQ(level.image, before);
}

TEST(InpaintStages, ACancelAtAnyPointOfAFillAnswersNothing) {
  const std::uint64_t side = 64;
  std::vector<float> image(side * side);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = stage_periodic(i);
  std::vector<std::uint8_t> fill(side * side, 0), sampling(side * side, 1);
  for (std::uint64_t y = 20; y < 40; ++y)
    for (std::uint64_t x = 24; x < 44; ++x)
      fill[y * side + x] = 1;
  std::atomic<int> asked{0};
  ASSERT_TRUE(algo::content_aware_fill(side, side, 1, image, fill, sampling, {},
                                       [&] { return ++asked < 0; }, {}));
  const int total = asked.load();
  ASSERT_GT(total, 10);
  for (const int stop_at : {1, 2, total / 3, total / 2, total - 1}) {
    std::atomic<int> count{0};
    EXPECT_FALSE(algo::content_aware_fill(side, side, 1, image, fill, sampling, {},
                                          [&] { return ++count >= stop_at; }, {}))
        << stop_at << " of " << total;
  }
}

} // namespace
