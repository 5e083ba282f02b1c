#include "cms/print_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const cms::InkModel &coated_model() {
  static const cms::InkModel model = cms::ink_model_new(0.14, 0.14, 0.14, 0.17);
  return model;
}

TEST(PrintModel, PaperWhiteAndSolidBlack) {
  const cms::InkModel &model = coated_model();
  EXPECT_NEAR(model.paper_white[0], 0.8448159327719462, 1e-15);
  EXPECT_NEAR(model.paper_white[1], 0.8761832947230308, 1e-15);
  EXPECT_NEAR(model.paper_white[2], 0.7456608434685145, 1e-15);

  const cms::InkTriple paper = cms::ink_model_lab(model, 0, 0, 0, 0);
  EXPECT_NEAR(paper[0], 100.0, 1e-12);
  EXPECT_NEAR(paper[1], 0.0, 1e-12);
  EXPECT_NEAR(paper[2], 0.0, 1e-12);

  // Solid black on paper is primary 8, derived to equal L*a*b* (16, 0, 0) before the
  // media-relative scaling.
  const cms::InkTriple black = cms::ink_model_xyz(model, 0, 0, 0, 1);
  const cms::InkTriple primary8 = model.sqrt_primaries[8];
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(black[ch], primary8[ch] * primary8[ch], 1e-15);
}

TEST(PrintModel, CoverageIsClampedAndDotGainGrowsMidTones) {
  const cms::InkModel &model = coated_model();
  const cms::InkTriple over = cms::ink_model_xyz(model, 1.5, -0.5, 0, 0);
  const cms::InkTriple clamped = cms::ink_model_xyz(model, 1, 0, 0, 0);
  for (int ch = 0; ch < 3; ++ch)
    EXPECT_DOUBLE_EQ(over[ch], clamped[ch]);

  // A 50 % black tone prints as 50 % + 17 %: the Demichel weights are 0.33 paper, 0.67 black.
  const double w = 0.5 + 0.17;
  const cms::InkTriple half = cms::ink_model_xyz(model, 0, 0, 0, 0.5);
  for (int ch = 0; ch < 3; ++ch) {
    const double s = (1 - w) * model.sqrt_primaries[0][ch] + w * model.sqrt_primaries[8][ch];
    EXPECT_NEAR(half[ch], s * s, 1e-14);
  }
}

struct ProjectionCase {
  double limit;
  cms::InkTriple in, out;
};

TEST(PrintModel, InkLimitProjection) {
  const ProjectionCase cases[] = {
      {2.2, {1, 1, 1}, {2.2 / 3, 2.2 / 3, 2.2 / 3}}, {1.0, {0.9, 0.9, 0}, {0.5, 0.5, 0}},
      {3.0, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}},       {3.0, {-0.5, 1.5, 0.2}, {0, 1, 0.2}},
      {0.0, {0.2, 0.0, 0.0}, {0.0, 0.0, 0.0}},
  };
  for (const ProjectionCase &c : cases) {
    const cms::InkTriple got = cms::project_ink_limit(c.limit, c.in[0], c.in[1], c.in[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.out[i], 1e-12) << "limit " << c.limit << " component " << i;
  }
}

TEST(PrintModel, SeparatesNeutralGreyWithBlack) {
  const cms::Separation s =
      cms::separate_lab(coated_model(), {}, {50.1953125, -0.001953125, -0.001953125});
  EXPECT_NEAR(s.c, 0.381, 0.002);
  EXPECT_NEAR(s.m, 0.258, 0.002);
  EXPECT_NEAR(s.y, 0.246, 0.002);
  EXPECT_NEAR(s.k, 0.205, 0.002);
  EXPECT_LT(s.delta_e, 0.001);
}

TEST(PrintModel, UnreachableTargetGetsClosestFit) {
  const cms::Separation s = cms::separate_lab(coated_model(), {}, {50.2, 128, 0});
  EXPECT_NEAR(s.m, 1.0, 1e-6);
  EXPECT_NEAR(s.c, 0.0, 1e-6);
  EXPECT_NEAR(s.y, 0.0, 1e-6);
  EXPECT_NEAR(s.k, 0.0, 1e-12);
  EXPECT_NEAR(s.delta_e, 50.7, 0.1);
}

TEST(PrintModel, BlackStartsAboveTheGreyComponentThreshold) {
  // Light neutrals need less than 20 % of each colorant, so they carry no black; the darkest
  // neutral carries close to, but never more than, the full strength of 0.95.
  for (double l : {100.0, 90.0, 80.0}) {
    const cms::Separation s = cms::separate_lab(coated_model(), {}, {l, 0, 0});
    EXPECT_EQ(s.k, 0.0) << "L* " << l;
  }
  const cms::Separation dark = cms::separate_lab(coated_model(), {}, {0, 0, 0});
  EXPECT_GT(dark.k, 0.8);
  EXPECT_LE(dark.k, 0.95);
}

TEST(PrintModel, SeparationsRespectTheTotalInkLimit) {
  const cms::GcrSettings gcr;
  for (double l : {0.0, 10.0, 30.0, 60.0, 90.0})
    for (double a : {-100.0, -20.0, 0.0, 40.0, 120.0})
      for (double b : {-120.0, 0.0, 90.0}) {
        const cms::Separation s = cms::separate_lab(coated_model(), gcr, {l, a, b});
        EXPECT_LE(s.c + s.m + s.y + s.k, gcr.total_ink_limit + 1e-9) << l << " " << a << " " << b;
        for (double v : {s.c, s.m, s.y, s.k})
          EXPECT_GE(v, -1e-9);
      }
}

TEST(PrintModel, PreviousSeedDoesNotWorsenTheFit) {
  const cms::InkTriple target{60, 10, -10};
  const cms::Separation cold = cms::separate_lab(coated_model(), {}, target);
  const cms::Separation warm =
      cms::separate_lab(coated_model(), {}, target, cms::InkTriple{cold.c, cold.m, cold.y});
  EXPECT_LE(warm.delta_e, cold.delta_e + 1e-6);
  EXPECT_NEAR(warm.k, cold.k, 1e-3);
}

} // namespace
