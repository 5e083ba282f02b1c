// SLIC's seeding on a flat image, its connectivity step (separated patches of one centre,
// fragments merged or kept by the minimum size) and the saliency map on the images where its cues
// degenerate: one pixel, one row or one column.

#include "algo/slic_superpixels.hpp"
#include "algo/subject_saliency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(Slic, SeparatedPatchesOfOneCentreBecomeTwoSuperpixels) {
  // [A, B, A]: every seed moves to the lowest gradient, the middle pixel; after the first
  // update centre 0 holds the two A pixels on either side of the B pixel that centre 1 took
  // back. With K > N the step is 1, nothing is merged and the two A pixels are two labels.
  const algo::Colour3 a{20, 0, 0}, b{80, 0, 0};
  const std::vector<algo::Colour3> row{a, b, a};
  for (const auto &[w, h] : {std::pair{3u, 1u}, std::pair{1u, 3u}}) {
    const auto map = algo::slic_superpixels(row, w, h, 16, 10.0f, 8);
    EXPECT_EQ(map.step, 1.0f);
    EXPECT_EQ(map.count, 3u) << w << "x" << h;
    EXPECT_EQ(map.labels, (std::vector<std::uint32_t>{0, 1, 2})) << w << "x" << h;
  }
}

TEST(Slic, AFragmentJoinsTheLabelAboveOnlyWhenBelowTheMinimumSize) {
  // A 12 x 12 flat image with one odd pixel at (5, 5), where a seed lands (the first pixel of
  // its 3 x 3 window, all of gradient 0). K = 9 gives step 4 and a minimum size of 4, so the
  // one-pixel fragment takes the label above it; K = 200 > N gives step 1 and minimum size 0,
  // so it stays a superpixel of its own.
  std::vector<algo::Colour3> image(144, {40, 5, 5});
  const std::size_t odd = 5 * 12 + 5;
  image[odd] = {90, -20, 30};
  struct Case {
    std::uint32_t k;
    float step;
    bool merged;
  };
  for (const Case c : {Case{9, 4.0f, true}, Case{200, 1.0f, false}}) {
    const auto map = algo::slic_superpixels(image, 12, 12, c.k, 10.0f, 8);
    EXPECT_EQ(map.step, c.step);
    ASSERT_EQ(map.labels.size(), 144u);
    const auto sharing = std::count(map.labels.begin(), map.labels.end(), map.labels[odd]);
    if (c.merged) {
      EXPECT_EQ(map.labels[odd], map.labels[odd - 12]);
    } else {
      EXPECT_EQ(sharing, 1) << "K " << c.k;
    }
    EXPECT_EQ(*std::max_element(map.labels.begin(), map.labels.end()) + 1, map.count);
  }
}

TEST(Slic, AUniformImageSplitsByPositionFromTheTopLeftOfEachSeedWindow) {
  // 4 x 4 with K = 4: step 2, seeds at (1, 1), (3, 1), (1, 3), (3, 3) move to the top-left of
  // their 3 x 3 windows, (0, 0), (2, 0), (0, 2), (2, 2), so the middle columns and rows tie
  // towards the lower centre and the image falls into quadrants. Seeds left in place would
  // give a 3 + 1 split instead.
  const auto map =
      algo::slic_superpixels(std::vector<algo::Colour3>(16, {50, 0, 0}), 4, 4, 4, 10.0f, 8);
  EXPECT_EQ(map.step, 2.0f);
  EXPECT_EQ(map.count, 4u);
  EXPECT_EQ(map.labels,
            (std::vector<std::uint32_t>{0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
}

TEST(SubjectSaliency, OnePixelIsASingleSuperpixelOfNoContrast) {
  // One border superpixel: no contrast to any other, so s = 0, and the pixel equals the
  // image's mean colour.
  const algo::RgbImage one{{{0.8f, 0.3f, 0.1f}}, 1, 1};
  EXPECT_EQ(algo::subject_saliency(one), std::vector<float>{0.0f});
}

TEST(SubjectSaliency, OneRowOrOneColumnStillRanksABrightSegmentHighest) {
  // Every superpixel of a one-pixel-high image touches the border, so boundary connectivity
  // weighs them only by their geodesic neighbourhood: the short bright run in the middle is
  // the least connected and the most contrasting. Both orientations give the same map.
  std::vector<std::array<float, 3>> line(300, {0.15f, 0.2f, 0.25f});
  std::fill(line.begin() + 130, line.begin() + 170, std::array<float, 3>{0.95f, 0.85f, 0.3f});
  const auto row = algo::subject_saliency({line, 300, 1});
  const auto column = algo::subject_saliency({line, 1, 300});
  ASSERT_EQ(row.size(), 300u);
  ASSERT_EQ(column.size(), 300u);
  for (std::size_t p = 0; p < 300; ++p) {
    EXPECT_NEAR(row[p], column[p], 1e-4f) << p;
    EXPECT_GE(row[p], 0.0f);
    EXPECT_LE(row[p], 1.0f);
  }
  EXPECT_GT(row[150], 0.9f);
  EXPECT_LT(row[10], 0.2f);
  EXPECT_LT(row[290], 0.2f);
}

} // namespace
