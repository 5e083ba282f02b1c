// Select Subject on synthetic images: a bright disc is found, tiny regions and uniform images
// give nothing, a cancel check stops it, its reduction factor and threshold, its hole filling
// and the second pass that keeps only components touching the first mask.

#include "algo/select_subject.hpp"
#include "algo/subject_saliency.hpp"

#include <gtest/gtest.h>

#include <array>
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

// A red subject on a blue ground.
struct HoleScene {
  algo::RgbImage image;
  std::vector<std::uint8_t> mask;
};

constexpr std::array<float, 3> kSubjectRed{0.8f, 0.2f, 0.2f};
constexpr std::array<float, 3> kGroundBlue{0.1f, 0.1f, 0.6f};

// A 100 x 100 subject at (5, 5) of a 110 x 110 image with a square hole of side `side` at
// (40, 40), the hole painted `hole_colour`.
HoleScene hole_scene(std::size_t side, const std::array<float, 3> &hole_colour) {
  HoleScene s{{std::vector<std::array<float, 3>>(110 * 110, kGroundBlue), 110, 110},
              std::vector<std::uint8_t>(110 * 110, 0)};
  for (std::size_t y = 5; y < 105; ++y)
    for (std::size_t x = 5; x < 105; ++x) {
      const bool hole = x >= 40 && x < 40 + side && y >= 40 && y < 40 + side;
      s.mask[y * 110 + x] = hole ? 0 : 1;
      s.image.pixels[y * 110 + x] = hole ? hole_colour : kSubjectRed;
    }
  return s;
}

TEST(SelectSubject, HolesAreFilledBySizeFirstAndColourSecond) {
  // Select Subject's ratios: up to 0.2 % of the subject always, up to 5 % when the ground
  // model explains the hole no better than the subject model. A 0.1 % hole of ground colour
  // is filled; a 10 % hole of subject colour is not.
  const auto subject = algo::gmm_fit(std::vector<algo::Colour3>(50, kSubjectRed), 5, 2e-5f, 3);
  const auto ground = algo::gmm_fit(std::vector<algo::Colour3>(50, kGroundBlue), 5, 2e-5f, 3);
  ASSERT_TRUE(subject && ground);
  struct Case {
    std::size_t side; // hole of side^2 pixels in a subject of 10000 - side^2
    std::array<float, 3> colour;
    bool filled;
  };
  for (const Case c : {Case{3, kGroundBlue, true}, Case{30, kSubjectRed, false},
                       Case{10, kSubjectRed, true}, Case{10, kGroundBlue, false}}) {
    const HoleScene s = hole_scene(c.side, c.colour);
    const auto out = algo::fill_holes_by_model(s.mask, s.image, *subject, *ground, 0.002f, 0.05f);
    EXPECT_EQ(out[41 * 110 + 41], c.filled ? 1 : 0) << "side " << c.side;
    EXPECT_EQ(out[0], 0);
  }
}

TEST(SelectSubject, ASecondPassComponentAwayFromTheFirstMaskIsDropped) {
  // Two red squares on a grey ground, both unlike the border. The second pass marks both as
  // probable foreground, but only the squares the first mask touches survive.
  const std::size_t w = 120, h = 120;
  algo::RgbImage image{std::vector<std::array<float, 3>>(w * h, {0.5f, 0.5f, 0.5f}), w, h};
  std::vector<std::uint8_t> left(w * h, 0), right(w * h, 0);
  for (std::size_t y = 50; y < 70; ++y)
    for (std::size_t x = 0; x < 20; ++x) {
      image.pixels[y * w + 25 + x] = kSubjectRed;
      image.pixels[y * w + 75 + x] = kSubjectRed;
      left[y * w + 25 + x] = 1;
      right[y * w + 75 + x] = 1;
    }
  std::vector<std::uint8_t> both(w * h);
  for (std::size_t p = 0; p < w * h; ++p)
    both[p] = left[p] | right[p];
  struct Case {
    const std::vector<std::uint8_t> *first;
    bool keeps_right;
  };
  for (const Case c : {Case{&both, true}, Case{&left, false}}) {
    const auto outcome = algo::subject_border_pass(image, *c.first, {});
    const auto *pass = std::get_if<algo::BorderPassMask>(&outcome);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->mask[60 * w + 35], 1);
    EXPECT_EQ(pass->mask[60 * w + 85], c.keeps_right ? 1 : 0);
    EXPECT_EQ(pass->mask[5 * w + 5], 0);
  }
}

} // namespace
