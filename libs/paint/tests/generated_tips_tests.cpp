// The generated tips of the built-in brushes: pure functions of their arguments, with the shapes
// and symmetries their images are meant to have.

#include "paint/generated_tips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct GeneratorCase {
  const char *name;
  std::function<paint::GrayTile(std::uint32_t)> make;
  bool disc; // a round shape whose corners stay empty
};

std::vector<GeneratorCase> generator_cases() {
  return {
      {"chalk", [](std::uint32_t n) { return paint::chalk_tip(n, 7); }, true},
      {"charcoal", [](std::uint32_t n) { return paint::charcoal_tip(n, 4); }, true},
      {"bristle", [](std::uint32_t n) { return paint::bristle_tip(n, 5); }, true},
      {"rake", [](std::uint32_t n) { return paint::rake_tip(n, 3, 7); }, false},
      {"sponge", [](std::uint32_t n) { return paint::sponge_tip(n, 8); }, true},
      {"dots", [](std::uint32_t n) { return paint::dot_cluster_tip(n, 11, 14); }, false},
      {"grass", [](std::uint32_t n) { return paint::grass_tip(n, 6, 11); }, false},
      {"leaf", [](std::uint32_t n) { return paint::leaf_tip(n); }, false},
      {"sparkle", [](std::uint32_t n) { return paint::sparkle_tip(n); }, true},
  };
}

std::uint16_t at(const paint::GrayTile &tile, std::uint32_t k, std::uint32_t i) {
  return (*tile.samples)[std::size_t{i} * tile.width + k];
}

TEST(GeneratedTips, AreSquarePureAndPainted) {
  for (const GeneratorCase &c : generator_cases()) {
    const paint::GrayTile first = c.make(64);
    const paint::GrayTile second = c.make(64);
    ASSERT_TRUE(first.well_formed()) << c.name;
    EXPECT_EQ(first.width, 64u);
    EXPECT_EQ(first.height, 64u);
    EXPECT_EQ(*first.samples, *second.samples) << c.name;
    EXPECT_GT(*std::max_element(first.samples->begin(), first.samples->end()), 20000) << c.name;
    if (c.disc) {
      for (auto [k, i] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}})
        EXPECT_EQ(at(first, k, i), 0) << c.name;
    }
    const paint::GrayTile empty = c.make(0);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_TRUE(empty.samples->empty()) << c.name;
  }
}

TEST(GeneratedTips, SeedsAndCountsChangeTheImage) {
  EXPECT_NE(*paint::chalk_tip(64, 7).samples, *paint::chalk_tip(64, 31).samples);
  EXPECT_EQ(*paint::rake_tip(32, 3, 0).samples, *paint::rake_tip(32, 3, 1).samples);
  const paint::GrayTile none = paint::dot_cluster_tip(32, 5, 0);
  EXPECT_TRUE(std::all_of(none.samples->begin(), none.samples->end(),
                          [](std::uint16_t v) { return v == 0; }));
  // A tine's full coverage is 0.9; a dot's is exactly full.
  const paint::GrayTile rake = paint::rake_tip(64, 3, 7);
  EXPECT_EQ(*std::max_element(rake.samples->begin(), rake.samples->end()), 58982);
  const paint::GrayTile dots = paint::dot_cluster_tip(64, 11, 14);
  EXPECT_EQ(*std::max_element(dots.samples->begin(), dots.samples->end()), 65535);
}

TEST(GeneratedTips, ShapesHaveTheirSymmetries) {
  const paint::GrayTile sparkle = paint::sparkle_tip(64);
  const paint::GrayTile leaf = paint::leaf_tip(64);
  for (std::uint32_t i = 0; i < 64; ++i)
    for (std::uint32_t k = 0; k < 64; ++k) {
      ASSERT_EQ(at(sparkle, k, i), at(sparkle, 63 - k, i)) << k << "," << i;
      ASSERT_EQ(at(sparkle, k, i), at(sparkle, k, 63 - i)) << k << "," << i;
      ASSERT_EQ(at(leaf, k, i), at(leaf, k, 63 - i)) << k << "," << i;
    }
  // Brightest in the middle: the four pixels around the centre share the largest sample.
  EXPECT_EQ(at(sparkle, 31, 31),
            *std::max_element(sparkle.samples->begin(), sparkle.samples->end()));
  EXPECT_EQ(at(leaf, 0, 31), 65535); // the stalk
  EXPECT_EQ(at(leaf, 0, 0), 0);
  // Every blade is shorter than the image, so the top row holds no grass.
  const paint::GrayTile grass = paint::grass_tip(96, 6, 11);
  for (std::uint32_t k = 0; k < 96; ++k)
    EXPECT_EQ(at(grass, k, 0), 0) << k;
  EXPECT_GT(*std::max_element(grass.samples->end() - 96, grass.samples->end()), 0);
}

} // namespace
