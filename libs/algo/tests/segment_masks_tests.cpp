// The shared mask operations, the colour models and the superpixels of the segmentation.

#include "algo/gaussian_mixture.hpp"
#include "algo/mask_boundary_refine.hpp"
#include "algo/segment_masks.hpp"
#include "algo/slic_superpixels.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Turns rows of text into a flat mask, '#' as 1 and other characters as 0. The rows must be
// equally long, because the width is passed separately to the functions under test.
std::vector<std::uint8_t> mask_from_rows(const std::vector<std::string> &rows) {
  std::vector<std::uint8_t> mask;
  for (const std::string &row : rows)
    for (const char c : row)
      mask.push_back(c == '#' ? 1 : 0);
  return mask;
}

TEST(SegmentMasks, CornerTouchingPixelsAreOneComponent) {
  const auto mask = mask_from_rows({"#..", ".#.", "..."});
  const auto labels = algo::label_components8(mask, 3, 3);
  // Sizes are indexed by label and slot 0 belongs to no component, so one component of two pixels
  // reads {0, 2}. With 4-connection the same mask has two components and therefore three entries.
  EXPECT_EQ(labels.sizes, (std::vector<std::uint64_t>{0, 2}));
  const auto seeded = algo::keep_seeded_components(mask, std::vector<std::uint8_t>{1}, 3, 3);
  EXPECT_EQ(seeded, mask);
  EXPECT_EQ(algo::label_components4(mask, 3, 3).sizes.size(), 3u);
}

TEST(SegmentMasks, FilterKeepsComponentsFromTheCeilingOfTheRatio) {
  // Largest 95 pixels: threshold ceil(9.5) = 10 keeps the 10-pixel part, drops the 9-pixel one.
  const std::size_t w = 30, h = 10;
  std::vector<std::uint8_t> mask(w * h, 0);
  // The 95 pixels fill five rows of 19. The other parts lie in rows 7 and 9, with empty rows
  // between, so that even corner contact cannot join them.
  for (std::size_t i = 0; i < 95; ++i)
    mask[(i / 19) * w + i % 19] = 1;
  for (std::size_t i = 0; i < 10; ++i)
    mask[7 * w + i] = 1;
  for (std::size_t i = 0; i < 9; ++i)
    mask[9 * w + 20 + i] = 1;
  const auto kept = algo::filter_components(mask, w, h, 0.1f, 0.0f);
  // 95 + 10 = 105: the nine-pixel part is gone and nothing else has changed.
  EXPECT_EQ(std::accumulate(kept.begin(), kept.end(), 0), 105);
  EXPECT_EQ(kept[7 * w], 1);
  EXPECT_EQ(kept[9 * w + 20], 0);
  // An empty mask has no largest component to measure against and must come back empty.
  EXPECT_EQ(algo::filter_components(std::vector<std::uint8_t>(w * h, 0), w, h, 0.1f, 0.5f),
            std::vector<std::uint8_t>(w * h, 0));
}

TEST(SegmentMasks, HolesAreFourConnectedAndNeverTouchTheBorder) {
  const auto mask = mask_from_rows({".....", ".###.", ".#.#.", ".##..", "....."});
  // The centre hole leaks through the diagonal gap only 8-wise, so it is a hole; the border
  // region is never filled.
  const auto filled = algo::filter_components(mask, 5, 5, 0.0f, 1.0f);
  // The hole at (2, 2) meets the open pixel (3, 3) only at a corner, so it is closed off and
  // filled, while (3, 3) belongs to the border region and stays 0.
  EXPECT_EQ(filled[2 * 5 + 2], 1);
  EXPECT_EQ(filled[0], 0);
  EXPECT_EQ(filled[3 * 5 + 3], 0);
}

TEST(SegmentMasks, HoleFillingByModelFillsSmallHolesAndTies) {
  const auto mask = mask_from_rows({".......", ".#####.", ".#.###.", ".#####.", "......."});
  algo::RgbImage image{std::vector<std::array<float, 3>>(35, {0.5f, 0.5f, 0.5f}), 7, 5};
  // Two empty mixtures give each colour the same cost, which is what makes the tie below.
  const algo::GaussianMixture empty{};
  // Area 14: the small limit 0.1 x 14 = 1 fills the one-pixel hole whatever the models say.
  const auto small = algo::fill_holes_by_model(mask, image, empty, empty, 0.1f, 0.1f);
  EXPECT_EQ(small[2 * 7 + 2], 1);
  // With small ratio 0 the hole is a candidate; equal costs (a tie) fill it.
  const auto tie = algo::fill_holes_by_model(mask, image, empty, empty, 0.0f, 0.1f);
  EXPECT_EQ(tie[2 * 7 + 2], 1);
  // A hole above the large limit stays open.
  const auto open = algo::fill_holes_by_model(mask, image, empty, empty, 0.0f, 0.01f);
  EXPECT_EQ(open[2 * 7 + 2], 0);
}

TEST(SegmentMasks, TrimCutsToContentAndKeepsAFullMask) {
  EXPECT_FALSE(algo::trim_mask({std::vector<std::uint8_t>(6, 0), {0, 0, 3, 2}}));
  // The two set pixels sit in opposite corners, so their bounding box is the whole rectangle and
  // there is nothing to trim.
  const algo::RegionMask full{{1, 0, 0, 0, 0, 1}, {5, 5, 8, 7}};
  const auto same = algo::trim_mask(full);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->rect, full.rect);
  // The set entries 4 and 5 are columns 1 and 2 of the second row. From the origin (-2, 1) that is
  // x = -1 and 0 at y = 2.
  const auto cut = algo::trim_mask({{0, 0, 0, 0, 7, 9}, {-2, 1, 1, 3}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->rect, (geom::IntRect{-1, 2, 1, 3}));
  EXPECT_EQ(cut->coverage, (std::vector<std::uint8_t>{7, 9}));
}

TEST(SegmentMasks, ThinningAndBeta) {
  std::vector<algo::Colour3> samples(100000);
  // Thinning keeps samples at a whole stride, rounded up: 100000 / 40000 becomes 3 and leaves
  // 33334. The result can thus fall well below the limit, as with 6 samples and a limit of 5,
  // where stride 2 leaves 3.
  EXPECT_EQ(algo::thin_samples(samples, 40000).size(), 33334u);
  EXPECT_EQ(algo::thin_samples(std::span(samples).first(5), 5).size(), 5u);
  EXPECT_EQ(algo::thin_samples(std::span(samples).first(6), 5).size(), 3u);
  // A single pixel has no neighbour pairs to average, and beta is then 0.
  EXPECT_EQ(algo::grabcut_beta({{{0.2f, 0.2f, 0.2f}}, 1, 1}), 0.0f);
  // Two pixels differing by 1 in red: one pair, beta = 1 / (2 x 1).
  EXPECT_FLOAT_EQ(algo::grabcut_beta({{{0, 0, 0}, {1, 0, 0}}, 2, 1}), 0.5f);
}

TEST(SegmentMasks, EdgeSofteningOfIsolatedPixelsAndStraightEdges) {
  std::vector<std::uint8_t> dot(25, 0);
  dot[12] = 255;
  algo::smooth_mask_edges(dot, 5, 5);
  EXPECT_EQ(dot[12], 142);
  EXPECT_EQ(dot[6], 14);
  std::vector<std::uint8_t> hole(25, 255);
  hole[12] = 0;
  algo::smooth_mask_edges(hole, 5, 5);
  // The hole mirrors the dot: 255 - 142 = 113 at the centre and 255 - 14 = 241 at the corner.
  EXPECT_EQ(hole[12], 113);
  EXPECT_EQ(hole[6], 241);
  // A vertical edge; the middle row sees only pixels inside the grid (k = 6 and k = 3).
  std::vector<std::uint8_t> edge{255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0};
  // Next to the edge the exact values are 5/6 and 1/6 of 255, that is 212.5 and 42.5; both round
  // up, so they sum to 256.
  algo::smooth_mask_edges(edge, 4, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(edge.begin() + 4, edge.begin() + 8),
            (std::vector<std::uint8_t>{255, 213, 43, 0}));
}

TEST(GaussianMixture, IdenticalSamplesGiveOneRegularisedComponent) {
  const std::vector<algo::Colour3> samples(50, {0.3f, 0.4f, 0.5f});
  const auto mixture = algo::gmm_fit(samples, 5, 1e-4f, 3);
  ASSERT_TRUE(mixture);
  // Five components are asked for, but identical samples cannot be split, so one remains. Its
  // variance is 0 and the covariance shows just the added 1e-4.
  ASSERT_EQ(mixture->components.size(), 1u);
  EXPECT_NEAR(mixture->components[0].covariance[0], 1e-4f, 1e-6f);
  EXPECT_FALSE(algo::gmm_fit(samples, 5, 0.0f, 3)); // a zero covariance has no inverse
  EXPECT_FALSE(algo::gmm_fit({}, 5, 1e-4f, 3));
  EXPECT_EQ(algo::gmm_log_likelihood({}, {0, 0, 0}), -std::numeric_limits<double>::infinity());
  // The likelihood of an empty mixture is minus infinity, yet its cost is the finite value 200, so
  // costs can still be added and compared.
  EXPECT_FLOAT_EQ(algo::gmm_colour_cost({}, {0, 0, 0}), 200.0f);
}

TEST(GaussianMixture, TwoClustersScoreTheirOwnColoursHigher) {
  std::vector<algo::Colour3> samples;
  for (int i = 0; i < 200; ++i) {
    const float jitter = float(i % 7) * 0.01f;
    samples.push_back({0.1f + jitter, 0.1f, 0.1f + jitter});
    samples.push_back({0.9f - jitter, 0.8f, 0.9f});
  }
  const auto mixture = algo::gmm_fit(samples, 2, 1e-4f, 3);
  ASSERT_TRUE(mixture);
  EXPECT_EQ(mixture->components.size(), 2u);
  EXPECT_GT(algo::gmm_log_likelihood(*mixture, {0.12f, 0.1f, 0.12f}),
            algo::gmm_log_likelihood(*mixture, {0.5f, 0.5f, 0.5f}));
  // Fitting the same samples again must give exactly the same mean, so the fit may not depend on
  // random starts that differ between calls.
  EXPECT_EQ(algo::gmm_fit(samples, 2, 1e-4f, 3)->components[0].mean, mixture->components[0].mean);
}

TEST(GaussianMixture, LabOfWhiteAndBlack) {
  const auto white = algo::srgb_to_lab({1, 1, 1});
  EXPECT_NEAR(white[0], 100.0f, 0.01f);
  EXPECT_NEAR(white[1], 0.0f, 0.01f);
  EXPECT_NEAR(white[2], 0.0f, 0.01f);
  EXPECT_NEAR(algo::srgb_to_lab({0, 0, 0})[0], 0.0f, 1e-4f);
}

TEST(Slic, SuperpixelsAreConnectedAndNumberedDensely) {
  const std::uint32_t w = 40, h = 30;
  std::vector<algo::Colour3> lab(w * h, {50, 0, 0});
  for (std::uint32_t y = 10; y < 20; ++y)
    for (std::uint32_t x = 15; x < 25; ++x)
      lab[y * w + x] = {90, 20, -10};
  const auto map = algo::slic_superpixels(lab, w, h, 16, 10.0f, 8);
  ASSERT_EQ(map.labels.size(), std::size_t(w * h));
  // Each label must be below the count and each number below the count must occur, so callers can
  // size tables by count without gaps.
  std::vector<bool> used(map.count, false);
  for (const std::uint32_t l : map.labels) {
    ASSERT_LT(l, map.count);
    used[l] = true;
  }
  EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool b) { return b; }));
  // Each label is one 4-connected set.
  const auto parts = algo::label_components4(std::vector<std::uint8_t>(w * h, 1), w, h);
  // The labels count slot 0 as well, so 2 stands for a single component; the loop below applies
  // the same test to each superpixel.
  EXPECT_EQ(parts.sizes.size(), 2u);
  for (std::uint32_t l = 0; l < map.count; ++l) {
    std::vector<std::uint8_t> one(w * h);
    for (std::size_t p = 0; p < one.size(); ++p)
      one[p] = map.labels[p] == l;
    EXPECT_EQ(algo::label_components4(one, w, h).sizes.size(), 2u) << l;
  }
  // One pixel cannot yield the 16 superpixels asked for, so the count returned is what callers
  // must go by.
  const auto single =
      algo::slic_superpixels(std::vector<algo::Colour3>{{1, 2, 3}}, 1, 1, 16, 10, 8);
  EXPECT_EQ(single.count, 1u);
  EXPECT_EQ(single.labels, std::vector<std::uint32_t>{0});
}

} // namespace
