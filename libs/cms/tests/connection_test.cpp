#include "cms/connection.hpp"

#include "cmyk_test_profile.hpp"
#include "icc_test_bytes.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cms {
namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

IccProfile parsed(const icc_test::Profile &p) {
  auto r = parse_profile(p.build());
  EXPECT_THAT(r, HasValue());
  return std::move(*r);
}

// Stage kinds as short names, to compare whole lists at a glance.
std::vector<std::string> names(const std::vector<Stage> &stages) {
  static const char *const kNames[] = {"Curves",      "InverseCurves", "Matrix",    "Lut",
                                       "LabToXyz",    "XyzToLab",      "LabDecode", "LabEncode",
                                       "LabDecodeV2", "LabEncodeV2",   "XyzDecode", "XyzEncode",
                                       "Clamp"};
  std::vector<std::string> out;
  for (const Stage &s : stages)
    out.push_back(kNames[s.index()]);
  return out;
}

TEST(Connection, MatrixTrcPairs) {
  const IccProfile srgb = parsed(icc_test::srgb_like());
  const IccProfile adobe = parsed(icc_test::adobe_like());
  const auto relative = build_stages(srgb, adobe, kRelativeColorimetric, false);
  ASSERT_THAT(relative, HasValue());
  EXPECT_THAT(names(*relative),
              testing::ElementsAre("Curves", "Matrix", "Matrix", "InverseCurves"));
  // Version-2 display profiles use D50 as white for absolute colorimetric: the same plain join.
  EXPECT_EQ(build_stages(srgb, adobe, kAbsoluteColorimetric, false), relative);
  // Both blacks are 0, so compensation adds nothing.
  EXPECT_EQ(build_stages(srgb, adobe, kPerceptual, true), relative);
}

TEST(Connection, LabLutSourceToXyzDestination) {
  const IccProfile cmyk = parsed(icc_test::cmyk_lut_profile());
  const IccProfile srgb = parsed(icc_test::srgb_like());
  const auto stages = build_stages(cmyk, srgb, kRelativeColorimetric, false);
  ASSERT_THAT(stages, HasValue());
  // The CMYK profile has only AToB0/BToA0: intent 1 falls back to slot 0.
  EXPECT_THAT(names(*stages), testing::ElementsAre("Curves", "Lut", "Curves", "LabDecodeV2",
                                                   "LabToXyz", "Matrix", "InverseCurves"));
  const auto back = build_stages(srgb, cmyk, kRelativeColorimetric, false);
  ASSERT_THAT(back, HasValue());
  EXPECT_THAT(names(*back), testing::ElementsAre("Curves", "Matrix", "XyzToLab", "LabEncodeV2",
                                                 "Curves", "Lut", "Curves"));
}

TEST(Connection, AbsoluteNeedsPositiveWhites) {
  icc_test::Profile black_white = icc_test::srgb_like();
  black_white.version = 4;
  black_white.tags[0].data = icc_test::xyz_tag(0, 0, 0);
  EXPECT_THAT(
      build_stages(parsed(black_white), parsed(icc_test::srgb_like()), kAbsoluteColorimetric,
                   false),
      HasErrorText("invalid ICC profile: absolute colorimetric needs a positive media white point "
                   "(source (0.0, 0.0, 0.0), destination (0.9642, 1.0, 0.8249))"));

  icc_test::Profile warm = icc_test::srgb_like();
  warm.device_class = "prtr";
  warm.tags[0].data = icc_test::xyz_tag(0.9, 1.0, 0.7);
  const auto scaled =
      build_stages(parsed(warm), parsed(icc_test::srgb_like()), kAbsoluteColorimetric, true);
  ASSERT_THAT(scaled, HasValue());
  ASSERT_THAT(names(*scaled),
              testing::ElementsAre("Curves", "Matrix", "Matrix", "Matrix", "InverseCurves"));
  const auto &scale = std::get<stage::Matrix>((*scaled)[2]);
  EXPECT_NEAR(scale.coefficients[0], 0.9 / 0.9642, 1e-4);
  EXPECT_NEAR(scale.coefficients[8], 0.7 / 0.8249, 1e-4);
}

TEST(Connection, BlackPointCompensationScalesAroundWhite) {
  // A grey profile whose black reads Y = 0.02.
  icc_test::Profile lifted;
  lifted.space = "GRAY";
  lifted.tag("kTRC", icc_test::curv_table({unsigned(0.02 * 65535 + 0.5), 65535}));
  const IccProfile source = parsed(lifted);
  const IccProfile srgb = parsed(icc_test::srgb_like());
  EXPECT_NEAR(*detect_black_point(source, kPerceptual), 0.02, 1e-5);
  const auto stages = build_stages(source, srgb, kPerceptual, true);
  ASSERT_THAT(stages, HasValue());
  ASSERT_THAT(names(*stages),
              testing::ElementsAre("Curves", "Matrix", "Matrix", "Matrix", "InverseCurves"));
  const auto &bpc = std::get<stage::Matrix>((*stages)[2]);
  const double s = 1.0 / (1.0 - 0.02);
  EXPECT_NEAR(bpc.coefficients[4], s, 1e-4);
  EXPECT_NEAR(bpc.offsets[1], (1 - s), 1e-4);
  EXPECT_LT(bpc.offsets[0], 0.0);
  // The source black lands on the destination black.
  std::array<float, 16> out{};
  pipeline_eval(pipeline_new(*stages, 1), std::array<float, 1>{0.0f}, out);
  EXPECT_NEAR(out[0], 0.0f, 2e-3);
}

TEST(Connection, BlackPointDetection) {
  const IccProfile cmyk = parsed(icc_test::cmyk_lut_profile());
  const auto relative = detect_black_point(cmyk, kRelativeColorimetric);
  ASSERT_THAT(relative, HasValue());
  EXPECT_GE(*relative, 0.0);
  EXPECT_LT(*relative, 0.01); // the round trip finds full black ink

  icc_test::Profile v4 = icc_test::cmyk_lut_profile();
  v4.version = 4;
  EXPECT_THAT(detect_black_point(parsed(v4), kPerceptual), HasValue(0.0034731));
  EXPECT_THAT(detect_black_point(parsed(v4), kRelativeColorimetric), HasValue(*relative));

  icc_test::Profile lab_space;
  lab_space.space = "Lab ";
  EXPECT_THAT(detect_black_point(parsed(lab_space), kPerceptual), HasValue(0.0));
}

TEST(Connection, CompensationNeedsTheDestinationsAToB) {
  const IccProfile output_only = parsed(icc_test::cmyk_lut_profile(false));
  const IccProfile srgb = parsed(icc_test::srgb_like());
  EXPECT_THAT(build_stages(srgb, output_only, kRelativeColorimetric, false), HasValue());
  EXPECT_THAT(build_stages(srgb, output_only, kRelativeColorimetric, true),
              HasErrorText("unsupported ICC feature: Cmyk profile without AToB tags"));
}

TEST(Connection, DeviceClassGate) {
  icc_test::LutSpec lab3;
  lab3.clut = icc_test::sample_grid(3, 2, 3, [](const std::vector<double> &x) { return x; });
  icc_test::Profile abstract;
  abstract.device_class = "abst";
  abstract.space = "Lab ";
  abstract.pcs = "Lab ";
  abstract.tag("A2B0", icc_test::lut_tag(lab3));
  const IccProfile srgb = parsed(icc_test::srgb_like());
  EXPECT_THAT(build_stages(parsed(abstract), srgb, kPerceptual, false), HasValue());
  abstract.space = "XYZ ";
  EXPECT_THAT(build_stages(parsed(abstract), srgb, kPerceptual, false),
              HasErrorText("unsupported ICC feature: Abstract profiles cannot be used as a source "
                           "or destination"));
}

TEST(Connection, MissingPieces) {
  const IccProfile srgb = parsed(icc_test::srgb_like());
  icc_test::Profile bare_rgb;
  icc_test::Profile bare_gray;
  bare_gray.space = "GRAY";
  icc_test::Profile bare_cmyk;
  bare_cmyk.space = "CMYK";
  icc_test::Profile singular = icc_test::srgb_like();
  singular.tags[2].data = icc_test::xyz_tag(0.4361, 0.2225, 0.0139); // green = red
  struct Case {
    const char *name;
    IccProfile source, destination;
    const char *error;
  } cases[] = {
      {"rgb source", parsed(bare_rgb), parsed(icc_test::srgb_like()),
       "unsupported ICC feature: RGB profile without matrix/TRC or AToB tags"},
      {"rgb destination", parsed(icc_test::srgb_like()), parsed(bare_rgb),
       "unsupported ICC feature: RGB profile without matrix/TRC or BToA tags"},
      {"gray", parsed(bare_gray), parsed(icc_test::srgb_like()),
       "unsupported ICC feature: gray profile without kTRC"},
      {"cmyk source", parsed(bare_cmyk), parsed(icc_test::srgb_like()),
       "unsupported ICC feature: Cmyk profile without AToB tags"},
      {"cmyk destination", parsed(icc_test::srgb_like()), parsed(bare_cmyk),
       "unsupported ICC feature: Cmyk profile without BToA tags"},
      {"both bad reports source", parsed(bare_gray), parsed(bare_rgb),
       "unsupported ICC feature: gray profile without kTRC"},
      {"singular", parsed(icc_test::srgb_like()), parsed(singular),
       "invalid ICC profile: singular colorant matrix"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(build_stages(c.source, c.destination, kPerceptual, false), HasErrorText(c.error))
        << c.name;
}

TEST(Connection, GrayLabConnection) {
  const IccProfile gray = parsed(icc_test::gray_gamma22("Lab "));
  const auto s = device_to_pcs_stages(gray, kPerceptual);
  ASSERT_THAT(s, HasValue());
  EXPECT_TRUE(s->pcs_is_lab);
  std::array<float, 16> out{};
  pipeline_eval(pipeline_new(s->stages, 1), std::array<float, 1>{0.5f}, out);
  EXPECT_NEAR(out[0], 100 * std::pow(0.5, 2.19921875), 1e-4);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
}

TEST(FormatShortest, RoundTripTexts) {
  const std::pair<double, const char *> cases[] = {{0.9642, "0.9642"},
                                                   {1.0, "1.0"},
                                                   {0.0, "0.0"},
                                                   {-2.5, "-2.5"},
                                                   {1e16, "1e16"},
                                                   {1.5e-5, "1.5e-5"},
                                                   {0.0001, "0.0001"},
                                                   {123456.0, "123456.0"},
                                                   {1e15, "1000000000000000.0"},
                                                   {0.1 + 0.2, "0.30000000000000004"},
                                                   {2.5e20, "2.5e20"}};
  for (const auto &[v, text] : cases)
    EXPECT_EQ(format_shortest(v), text);
}

} // namespace
} // namespace cms
