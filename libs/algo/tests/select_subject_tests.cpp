// Select Subject on synthetic images: a bright disc is found, tiny regions and uniform images
// give nothing, a cancel check stops it, and its reduction factor and threshold.

#include "algo/select_subject.hpp"
#include "algo/subject_saliency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct DiscPicture {
  std::int32_t width, height;
  float cx, cy, radius;
  float noise; // amplitude of the background's noise
};

std::vector<float> disc_rgba(const DiscPicture &p) {
  std::vector<float> rgba(std::size_t(p.width) * std::size_t(p.height) * 4);
  std::uint64_t s = 99;
  for (std::int32_t y = 0; y < p.height; ++y)
    for (std::int32_t x = 0; x < p.width; ++x) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      const float jitter = p.noise * (float(s >> 40) / float(1 << 24) - 0.5f);
      const bool inside = std::hypot(float(x) + 0.5f - p.cx, float(y) + 0.5f - p.cy) < p.radius;
      float *px = &rgba[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4];
      px[0] = inside ? 0.95f : 0.15f + jitter;
      px[1] = inside ? 0.85f : 0.2f + jitter;
      px[2] = inside ? 0.3f : 0.25f + jitter;
      px[3] = 1.0f;
    }
  return rgba;
}

double disc_iou(const DiscPicture &p, const algo::RegionMask &mask) {
  double both = 0, either = 0;
  for (std::int32_t y = 0; y < p.height; ++y)
    for (std::int32_t x = 0; x < p.width; ++x) {
      const bool truth = std::hypot(float(x) + 0.5f - p.cx, float(y) + 0.5f - p.cy) < p.radius;
      bool found = false;
      if (x >= mask.rect.x0 && x < mask.rect.x1 && y >= mask.rect.y0 && y < mask.rect.y1)
        found = mask.coverage[std::size_t((y - mask.rect.y0) * (mask.rect.x1 - mask.rect.x0) +
                                          (x - mask.rect.x0))] >= 128;
      both += truth && found;
      either += truth || found;
    }
  return both / either;
}

void PrintTo(const DiscPicture &p, std::ostream *os) {
  *os << p.width << "x" << p.height << " noise " << p.noise;
}

class SelectSubjectDisc : public testing::TestWithParam<DiscPicture> {};

TEST_P(SelectSubjectDisc, FindsTheDisc) {
  const DiscPicture p = GetParam();
  const std::vector<float> rgba = disc_rgba(p);
  const geom::IntRect region{0, 0, p.width, p.height};
  const algo::RgbaSegmentSource source(rgba, region);
  const auto outcome = algo::select_subject(source, region, {});
  const auto *mask = std::get_if<algo::RegionMask>(&outcome);
  ASSERT_NE(mask, nullptr);
  EXPECT_GT(disc_iou(p, *mask), 0.9);
  EXPECT_EQ(mask->coverage.size(), std::size_t(mask->rect.x1 - mask->rect.x0) *
                                       std::size_t(mask->rect.y1 - mask->rect.y0));
}

INSTANTIATE_TEST_SUITE_P(Pictures, SelectSubjectDisc,
                         testing::Values(DiscPicture{160, 120, 80, 60, 30, 0.0f},
                                         DiscPicture{160, 120, 70, 55, 28, 0.12f},
                                         DiscPicture{700, 500, 330, 260, 120, 0.1f}));

TEST(SelectSubject, TinyRegionsAndUniformImagesGiveNothing) {
  const DiscPicture p{100, 100, 50, 50, 20, 0.0f};
  const std::vector<float> rgba = disc_rgba(p);
  const algo::RgbaSegmentSource source(rgba, {0, 0, 100, 100});
  int asked = 0;
  const base::CancelCheck counting = [&] { return ++asked, false; };
  for (const geom::IntRect r : {geom::IntRect{0, 0, 3, 100}, geom::IntRect{0, 0, 100, 3},
                                geom::IntRect{5, 5, 5, 50}, geom::IntRect{9, 9, 2, 2}})
    EXPECT_TRUE(
        std::holds_alternative<algo::NothingFound>(algo::select_subject(source, r, counting)));
  EXPECT_EQ(asked, 0);

  const std::vector<float> grey(64 * 64 * 4, 0.4f);
  const algo::RgbaSegmentSource flat(grey, {0, 0, 64, 64});
  EXPECT_TRUE(
      std::holds_alternative<algo::NothingFound>(algo::select_subject(flat, {0, 0, 64, 64}, {})));
  const auto saliency = algo::subject_saliency(flat.read_full({0, 0, 64, 64}));
  EXPECT_TRUE(std::all_of(saliency.begin(), saliency.end(), [](float v) { return v == 0; }));
}

TEST(SelectSubject, ACancelCheckThatAnswersTrueCancels) {
  const DiscPicture p{120, 90, 60, 45, 20, 0.0f};
  const std::vector<float> rgba = disc_rgba(p);
  const algo::RgbaSegmentSource source(rgba, {0, 0, 120, 90});
  EXPECT_TRUE(std::holds_alternative<algo::Cancelled>(
      algo::select_subject(source, {0, 0, 120, 90}, [] { return true; })));
}

TEST(SelectSubject, ReductionFactorKeepsTheWorkingImageNear110000Pixels) {
  struct Case {
    std::int64_t w, h, f;
  };
  for (const Case c : {Case{4, 4, 1}, Case{331, 332, 1}, Case{332, 332, 2}, Case{1000, 1000, 4},
                       Case{6000, 4000, 15}})
    EXPECT_EQ(algo::subject_reduction_factor(c.w, c.h), c.f) << c.w << "x" << c.h;
}

TEST(SelectSubject, OtsuSplitsTwoGroupsAndFallsBackToTheFirstBin) {
  EXPECT_FLOAT_EQ(algo::otsu_threshold(std::vector<float>(10, 0.3f)), 0.5f / 255.0f);
  std::vector<float> two(50, 0.1f);
  two.insert(two.end(), 50, 0.9f);
  const float t = algo::otsu_threshold(two);
  EXPECT_GT(t, 0.1f);
  EXPECT_LT(t, 0.9f);
}

TEST(SelectSubject, BorderPassWithoutBackgroundSamplesGivesNothing) {
  // The padded box of a mask covering almost everything swallows the whole border band.
  const algo::RgbImage image{std::vector<std::array<float, 3>>(400, {0.5f, 0.2f, 0.1f}), 20, 20};
  std::vector<std::uint8_t> mask(400, 0);
  for (std::size_t y = 2; y < 18; ++y)
    for (std::size_t x = 2; x < 18; ++x)
      mask[y * 20 + x] = 1;
  EXPECT_TRUE(
      std::holds_alternative<algo::NothingFound>(algo::subject_border_pass(image, mask, {})));
}

} // namespace
