/*
 * Checks the Gaussian and box blurs against closed forms, a brute-force window sum and the moments
 * of a blurred impulse. Small sizes run through a sampled kernel, larger ones through one or three
 * boxes, and the two treat pixels beyond the source differently: zeros for the kernel, a repeated
 * edge for the boxes. The tested sizes fall on both sides of that switch, so moving it means
 * changing the expected plans and the cases together.
 */
#include "algo/multi_box_blur.hpp"
#include "algo/plain_blurs.hpp"
#include "algo/separable_blur.hpp"

#include "blur_test_images.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;
using ::testing::Optional;

TEST(GaussianKernel, TapsSumToOneAndMatchTheClosedForm) {
  // 3 sigma is 1.8, which becomes a reach of 2 and so five taps. The raw weights 1, exp(-1 / 0.72)
  // = 0.2494 and exp(-4 / 0.72) = 0.0039 are divided by their total over all taps, 1.5064.
  EXPECT_THAT(algo::gaussian_kernel(0.6f),
              ElementsAre(FloatNear(0.00257f, 1e-5), FloatNear(0.16552f, 1e-5),
                          FloatNear(0.66382f, 1e-5), FloatNear(0.16552f, 1e-5),
                          FloatNear(0.00257f, 1e-5)));
  const std::vector<float> k4 = algo::gaussian_kernel(4.0f);
  ASSERT_EQ(k4.size(), 25u);
  EXPECT_NEAR(std::accumulate(k4.begin(), k4.end(), 0.0), 1.0, 1e-6);
  double variance = 0;
  for (int i = -12; i <= 12; ++i)
    variance += k4[static_cast<std::size_t>(i + 12)] * i * i;
  EXPECT_NEAR(variance, 16.0, 0.4); // cut off at 3 sigma, so a little under 16
  // A sigma too small to blur, a negative one and NaN all give the single tap 1, which leaves an
  // image as it is.
  for (const float tiny : {0.04f, 0.0f, -3.0f, std::nanf("")})
    EXPECT_THAT(algo::gaussian_kernel(tiny), ElementsAre(1.0f)) << tiny;
}

TEST(BoxPlan, ThreeBoxesAboveSigmaFourAndOneBoxAboveRadiusFour) {
  using algo::BoxPlan;
  // Odd widths keep a box centred on its pixel. Width n has variance (n * n - 1) / 12, so 9, 9 and
  // 11 add up to 280 / 12 = 23.3 where sigma squared is 25.
  EXPECT_THAT(algo::box_plan(0, 5.0f), Optional(BoxPlan{9, 9, 11}));
  EXPECT_THAT(algo::box_plan(0, 10.0f), Optional(BoxPlan{19, 19, 21}));
  EXPECT_THAT(algo::box_plan(0, 1000.0f), Optional(BoxPlan{1999, 1999, 2001}));
  EXPECT_THAT(algo::box_plan(0, 4.0001f), Optional(BoxPlan{7, 9, 9}));
  EXPECT_EQ(algo::box_plan(0, 4.0f), std::nullopt);
  EXPECT_EQ(algo::box_plan(0, std::nanf("")), std::nullopt);
  EXPECT_EQ(algo::box_plan(1, 4.4f), std::nullopt);
  // The limit itself already gets a box here, unlike sigma 4 above: 4.5 becomes radius 5 and width
  // 2 * 5 + 1 = 11.
  EXPECT_THAT(algo::box_plan(1, 4.5f), Optional(BoxPlan{11}));
  EXPECT_EQ(algo::box_plan(2, 50.0f), std::nullopt);
}

// The mean of the (2r + 1)^2 window with coordinates clamped into `bounds` (edge repeat) or
// with zeros outside the source (transparent black).
float naive_box(const algo::FloatImage &src, std::int32_t x, std::int32_t y, std::size_t c,
                std::int32_t r, bool repeat) {
  double s = 0;
  for (std::int32_t dy = -r; dy <= r; ++dy)
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      std::int32_t sx = x + dx, sy = y + dy;
      if (repeat) {
        sx = std::clamp(sx, src.rect.x0, src.rect.x1 - 1);
        sy = std::clamp(sy, src.rect.y0, src.rect.y1 - 1);
      } else if (!src.contains(sx, sy)) {
        continue;
      }
      s += src.data[src.index(sx, sy) + c];
    }
  // The divisor is the full window even when samples were skipped, so without edge repeat the
  // border darkens: at a corner, radius 4 finds only 25 of its 81 samples.
  return static_cast<float>(s / ((2.0 * r + 1) * (2.0 * r + 1)));
}

struct BoxCase {
  float radius;
  geom::IntRect source, target;
  std::size_t channels;
};

TEST(BoxBlur, AgreesWithTheNaiveWindowSum) {
  const BoxCase cases[] = {
      {4, {0, 0, 30, 20}, {0, 0, 30, 20}, 1},     // kernel path: zeros beyond the source
      {2, {-3, -3, 13, 9}, {0, 0, 10, 6}, 5},     // kernel with a halo, five channels
      {5, {0, 0, 30, 20}, {0, 0, 30, 20}, 3},     // box engine: edges repeated
      {7, {-80, 0, 70, 25}, {-70, 2, 60, 23}, 2}, // negative x0, several 64-column strips
      {6, {0, 0, 40, 40}, {17, 3, 18, 39}, 4},    // one column wide
      {6, {0, 0, 40, 40}, {1, 20, 39, 21}, 7},    // one row tall, the general channel loop
  };
  for (const BoxCase &bc : cases) {
    SCOPED_TRACE(bc.radius);
    const algo::FloatImage src = algo_test::noise_image(bc.source, bc.channels, 7);
    const std::vector<float> got = algo::box_blur(src, bc.target, false, bc.radius);
    ASSERT_EQ(got.size(), bc.target.width() * bc.target.height() * bc.channels);
    // Must agree with the switch in box_plan. Radius 4.5 itself already gets a box there, but no
    // case uses it.
    const bool repeat = bc.radius > 4.5f;
    std::size_t i = 0;
    for (std::int32_t y = bc.target.y0; y < bc.target.y1; ++y)
      for (std::int32_t x = bc.target.x0; x < bc.target.x1; ++x)
        for (std::size_t c = 0; c < bc.channels; ++c, ++i)
          ASSERT_NEAR(got[i], naive_box(src, x, y, c, static_cast<std::int32_t>(bc.radius), repeat),
                      2e-5)
              << x << "," << y << "," << c;
  }
}

struct Moments {
  double sum = 0, mean_x = 0, var_x = 0;
};

// Treats a one-channel image as mass spread over x. The mean must be complete before the second
// pass measures distances from it. An image that sums to zero would give NaN.
Moments row_moments(const std::vector<float> &img, std::size_t w, std::size_t h) {
  Moments m;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      m.sum += img[y * w + x];
      m.mean_x += img[y * w + x] * static_cast<double>(x);
    }
  m.mean_x /= m.sum;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      m.var_x += img[y * w + x] * (static_cast<double>(x) - m.mean_x) *
                 (static_cast<double>(x) - m.mean_x);
  m.var_x /= m.sum;
  return m;
}

TEST(GaussianBlur, ImpulseKeepsItsMassAndSpreadsBySigma) {
  for (const float sigma : {1.5f, 4.0f, 6.0f, 10.0f, 25.0f}) {
    SCOPED_TRACE(sigma);
    // Leaves about 5 sigma on each side, so the border does not distort the moments. Sigma 1.5
    // gives 7 + 4 = 11 and an image 23 wide.
    const std::int32_t half = static_cast<std::int32_t>(5 * sigma) + 4;
    const geom::IntRect rect{0, 0, 2 * half + 1, 2 * half + 1};
    const algo::FloatImage src = algo_test::impulse_image(rect, half, half);
    const std::vector<float> got = algo::gaussian_blur(src, rect, false, sigma);
    const auto w = static_cast<std::size_t>(rect.width());
    const Moments m = row_moments(got, w, w);
    EXPECT_NEAR(m.sum, 1.0, 1e-4);
    EXPECT_NEAR(m.mean_x, half, 1e-3);
    // Three boxes of odd widths approximate sigma squared to within a few per cent.
    EXPECT_NEAR(m.var_x, sigma * sigma, 0.07 * sigma * sigma);
  }
}

TEST(GaussianBlur, TinySigmaIsTheIdentityButClearsInvisibleColour) {
  // Each pixel is a colour followed by alpha. The middle one has alpha 0, so its 0.7 must come
  // back as 0 while the other two stay.
  const algo::FloatImage src{{0.2f, 0.4f, 0.7f, 0.0f, 0.1f, 1.0f}, {0, 0, 3, 1}, 2};
  EXPECT_THAT(algo::gaussian_blur(src, src.rect, true, 0.01f),
              ElementsAre(FloatEq(0.2f), FloatEq(0.4f), 0.0f, 0.0f, FloatEq(0.1f), 1.0f));
}

TEST(PlainBlurs, AlphaKeepsTransparentColourOut) {
  // Transparent red beside opaque blue: wherever the blur has alpha the colour stays blue.
  algo::FloatImage src{{}, {0, 0, 40, 12}, 4};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool blue = x >= 20;
      src.data.insert(src.data.end(),
                      {blue ? 0.0f : 1.0f, 0.0f, blue ? 1.0f : 0.0f, blue ? 1.0f : 0.0f});
    }
  for (const float sigma : {2.0f, 8.0f}) {
    const std::vector<float> got = algo::gaussian_blur(src, src.rect, true, sigma);
    for (std::size_t p = 0; p < got.size(); p += 4) {
      // With almost no alpha the colour is a quotient of two tiny numbers and says nothing, so
      // such pixels are skipped.
      if (got[p + 3] <= 1e-6f)
        continue;
      ASSERT_NEAR(got[p], 0.0f, 1e-4) << sigma << " " << p;
      ASSERT_NEAR(got[p + 2], 1.0f, 1e-3) << sigma << " " << p;
    }
  }
  // One channel with the alpha flag: nothing is premultiplied.
  const algo::FloatImage grey = algo_test::noise_image({0, 0, 9, 9}, 1, 3);
  EXPECT_EQ(algo::box_blur(grey, grey.rect, true, 6), algo::box_blur(grey, grey.rect, false, 6));
}

TEST(MultiBoxStrips, StripsAreCutAtMultiplesOf64AndCancelDropsTheRun) {
  const algo::FloatImage src = algo_test::noise_image({-100, 0, 100, 10}, 1, 5);
  const algo::RowSource rows = [&](const geom::IntRect &r, std::vector<float> &px) {
    algo::float_image_row_source(src, r, px);
  };
  // Cuts fall on absolute columns, not on distances from the target's left edge: -70..70 splits at
  // -64, 0 and 64 into widths 6, 64, 64 and 6.
  const auto strips =
      algo::multi_box_blur_strips(src.rect, rows, {-70, 0, 70, 10}, 1, false, {11}, {});
  ASSERT_TRUE(strips);
  std::vector<std::int32_t> starts;
  for (const algo::StripResult &s : *strips)
    starts.push_back(s.rect.x0);
  EXPECT_THAT(starts, ElementsAre(-70, -64, 0, 64));
  EXPECT_EQ(strips->back().rect.x1, 70);

  // Cancelling gives an empty optional, not the strips finished so far.
  EXPECT_FALSE(algo::multi_box_blur_strips(src.rect, rows, {-70, 0, 70, 10}, 1, false, {11},
                                           {[] { return true; }, {}}));
  // A target wholly outside the bounds gives zeros on the box path.
  const auto outside =
      algo::multi_box_blur_strips(src.rect, rows, {500, 0, 520, 4}, 1, false, {11}, {});
  ASSERT_TRUE(outside);
  EXPECT_THAT(outside->front().samples, Each(0.0f));
}

} // namespace

namespace {

TEST(GaussianBlurPlane, BoxRadiiFollowSigma) {
  // Spread of an impulse along x: the sum of (w^2 - 1) / 12 over the three boxes.
  struct Case {
    float sigma;
    double variance;
  };
  // Width 1 adds nothing and width 3 adds 8 / 12. So 0.4 and 0.8 both amount to one box of 3,
  // sigma 2 to widths 3, 3 and 5, and sigma 10 to 19, 19 and 21.
  const Case cases[] = {{0.2f, 0.0},
                        {0.4f, 8.0 / 12},
                        {0.8f, 8.0 / 12},
                        {2.0f, 8.0 / 12 * 2 + 2.0},
                        {10.0f, (360.0 * 2 + 440.0) / 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sigma);
    // The impulse sits at (50, 50) and the widest case reaches 9 + 9 + 10 = 28 pixels, so the
    // edges play no part.
    const std::size_t n = 101;
    std::vector<float> plane(n * n, 0.0f);
    plane[50 * n + 50] = 1.0f;
    algo::gaussian_blur_plane(plane, n, n, 1, c.sigma);
    double sum = 0, var = 0;
    for (std::size_t y = 0; y < n; ++y)
      for (std::size_t x = 0; x < n; ++x) {
        sum += plane[y * n + x];
        var += plane[y * n + x] * (double(x) - 50) * (double(x) - 50);
      }
    EXPECT_NEAR(sum, 1.0, 1e-4);
    EXPECT_NEAR(var / sum, c.variance, 1e-3);
  }
}

} // namespace
