// GrabCut on its own: the colour costs against closed forms, the foreground mask of every
// label, hard labels that never move, the convergence limit of one change in 2000 labels, and
// the outcomes without foreground or with a cancel check that answers true at once.

#include "algo/grabcut.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr algo::Colour3 kRed{0.9f, 0.1f, 0.1f};
constexpr algo::Colour3 kBlue{0.1f, 0.1f, 0.9f};

// Left half red, right half blue.
algo::RgbImage halves_image(std::uint64_t w, std::uint64_t h) {
  algo::RgbImage image{std::vector<std::array<float, 3>>(w * h), w, h};
  for (std::uint64_t p = 0; p < w * h; ++p)
    image.pixels[p] = p % w < w / 2 ? kRed : kBlue;
  return image;
}

// The same split as hard labels: 1 on the red half, 0 on the blue half.
std::vector<std::uint8_t> hard_halves(const algo::RgbImage &image) {
  std::vector<std::uint8_t> labels(image.pixels.size());
  for (std::size_t p = 0; p < labels.size(); ++p)
    labels[p] = p % image.width < image.width / 2 ? 1 : 0;
  return labels;
}

algo::GaussianMixture single_colour_model(const algo::Colour3 &c, float regularisation) {
  auto model = algo::gmm_fit(std::vector<algo::Colour3>(20, c), 5, regularisation, 3);
  EXPECT_TRUE(model);
  return model.value_or(algo::GaussianMixture{});
}

// How often one run asks its cancel check; equal counts for 1 and 6 iterations mean the run
// ended after its first iteration.
int cancel_questions(const algo::RgbImage &image, std::vector<std::uint8_t> labels,
                     int iterations) {
  int asked = 0;
  const auto outcome =
      algo::grabcut_iterate(image, labels, iterations, [&] { return ++asked, false; });
  EXPECT_TRUE(std::holds_alternative<algo::ColourModels>(outcome));
  return asked;
}

TEST(GrabCut, ColourCostsAreTheClampedNegativeLogLikelihood) {
  // One component of covariance r on the diagonal: -ln p = 1.5 ln(2 pi r) + |d|^2 / (2 r).
  const float r = 0.01f;
  const double at_mean = 1.5 * std::log(2 * std::numbers::pi * double(r));
  const algo::Colour3 c{0.4f, 0.5f, 0.6f};
  const algo::RgbImage image{{c, {0.5f, 0.5f, 0.6f}, {3.0f, 3.0f, 3.0f}}, 3, 1};
  const auto wide = single_colour_model(c, r);
  // Sharper than any fit may build (the fit refuses a determinant below 1e-30): ln p = 80 at c.
  algo::GaussianMixture tight{{algo::GaussianComponent{}}, 0.0f};
  tight.components[0].inverse = {1e12, 0, 0, 0, 1e12, 0, 0, 0, 1e12};
  tight.components[0].log_constant = 80;
  tight.components[0].weight = 1;
  tight.components[0].mean = c;
  const algo::GaussianMixture empty{};

  const auto wide_empty = algo::grabcut_data_costs(image, wide, empty);
  ASSERT_EQ(wide_empty.foreground.size(), 3u);
  ASSERT_EQ(wide_empty.background.size(), 3u);
  EXPECT_NEAR(wide_empty.foreground[0], at_mean, 1e-4);
  EXPECT_NEAR(wide_empty.foreground[1], at_mean + 0.01 / (2 * double(r)), 1e-3);
  EXPECT_FLOAT_EQ(wide_empty.foreground[2], 200.0f); // far away: clamped from above
  for (const float cost : wide_empty.background)
    EXPECT_FLOAT_EQ(cost, 200.0f); // an empty model explains nothing

  // The needle-thin model at its own mean would cost -80: clamped from below.
  const auto tight_wide = algo::grabcut_data_costs(image, tight, wide);
  EXPECT_FLOAT_EQ(tight_wide.foreground[0], -50.0f);
  EXPECT_FLOAT_EQ(tight_wide.foreground[2], 200.0f);
  EXPECT_NEAR(tight_wide.background[0], at_mean, 1e-4);
}

TEST(GrabCut, ForegroundIsLabelOneOrThree) {
  const std::vector<std::uint8_t> labels{0, 1, 2, 3, 5, 7, 255};
  EXPECT_EQ(algo::grabcut_foreground(labels), (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(algo::grabcut_foreground({}).empty());
}

TEST(GrabCut, HardLabelsNeverMove) {
  // A sure-foreground pixel deep in the blue half and a sure-background pixel deep in the red
  // half keep their labels although the cut puts everything around them on the other side.
  const algo::RgbImage image = halves_image(30, 20);
  std::vector<std::uint8_t> labels(image.pixels.size());
  for (std::size_t p = 0; p < labels.size(); ++p)
    labels[p] = p % 30 < 15 ? 3 : 2;
  const std::size_t blue_fg = 10 * 30 + 24, red_bg = 10 * 30 + 5;
  labels[blue_fg] = 1;
  labels[red_bg] = 0;
  ASSERT_TRUE(
      std::holds_alternative<algo::ColourModels>(algo::grabcut_iterate(image, labels, 5, {})));
  EXPECT_EQ(labels[blue_fg], 1);
  EXPECT_EQ(labels[red_bg], 0);
  EXPECT_EQ(labels[10 * 30 + 2], 3);
  EXPECT_EQ(labels[2 * 30 + 27], 2);
}

TEST(GrabCut, AFreePixelWithEqualCostsAmongSureBackgroundIsBackground) {
  // A flat image: the one foreground sample and the background samples share a colour, so
  // both models and both costs are equal and nothing pulls the free pixel to the source.
  const algo::RgbImage image{std::vector<std::array<float, 3>>(81, {0.3f, 0.6f, 0.2f}), 9, 9};
  std::vector<std::uint8_t> labels(81, 0);
  labels[4 * 9 + 4] = 3;
  const auto outcome = algo::grabcut_iterate(image, labels, 3, {});
  const auto *models = std::get_if<algo::ColourModels>(&outcome);
  ASSERT_NE(models, nullptr);
  const auto costs = algo::grabcut_data_costs(image, models->foreground, models->background);
  EXPECT_EQ(costs.foreground[40], costs.background[40]);
  EXPECT_EQ(labels[40], 2);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), 0), 80);
}

TEST(GrabCut, RunStopsOnceFewerThanOneLabelIn2000Changes) {
  // 4000 labels, all hard but k free red pixels that start as probable background and turn
  // foreground in the first iteration: k changes. 2 x 2000 = 4000 is not below 4000, so the
  // run goes on; one change (or none at all) ends it after the first iteration.
  const algo::RgbImage image = halves_image(80, 50);
  struct Case {
    std::size_t free_pixels;
    bool goes_on;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
    std::vector<std::uint8_t> labels = hard_halves(image);
    for (std::size_t i = 0; i < c.free_pixels; ++i)
      labels[(10 + 10 * i) * 80 + 20] = 2;
    const int once = cancel_questions(image, labels, 1);
    EXPECT_EQ(cancel_questions(image, labels, 6) > once, c.goes_on) << c.free_pixels;

    const std::vector<std::uint8_t> before = labels;
    ASSERT_TRUE(
        std::holds_alternative<algo::ColourModels>(algo::grabcut_iterate(image, labels, 6, {})));
    for (std::size_t p = 0; p < labels.size(); ++p)
      EXPECT_EQ(labels[p], before[p] == 2 ? 3 : before[p]) << c.free_pixels << " at " << p;
  }
}

TEST(GrabCut, NoForegroundOrAnImmediateCancelLeavesTheLabelsAlone) {
  const algo::RgbImage image = halves_image(20, 10);
  std::vector<std::uint8_t> no_foreground(200, 2);
  std::fill(no_foreground.begin(), no_foreground.begin() + 50, 0);
  auto labels = no_foreground;
  EXPECT_TRUE(std::holds_alternative<algo::NoModels>(algo::grabcut_iterate(image, labels, 4, {})));
  EXPECT_EQ(labels, no_foreground);

  std::vector<std::uint8_t> guessed(200);
  for (std::size_t p = 0; p < guessed.size(); ++p)
    guessed[p] = p % 20 < 5 ? 2 : 3; // wrong on purpose: a cut would change many
  labels = guessed;
  EXPECT_TRUE(std::holds_alternative<algo::Cancelled>(
      algo::grabcut_iterate(image, labels, 4, [] { return true; })));
  EXPECT_EQ(labels, guessed);
}

} // namespace
