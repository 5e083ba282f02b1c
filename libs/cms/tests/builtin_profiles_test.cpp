#include "cms/builtin_profiles.hpp"

#include "cms/profile_writer.hpp"
#include "cms/synthetic_cmyk.hpp"
#include "cms/transform.hpp"
#include "cms/transform_apply.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using B = cms::BuiltinProfile;
using testing_support::HasValue;

TEST(BuiltinProfiles, NameLookup) {
  const std::vector<std::pair<std::string, std::optional<B>>> cases{
      {"sRGB IEC61966-2.1", B::Srgb},
      {"srgb", B::Srgb},
      {"sRGB", B::Srgb},
      {" S-r g_B ", B::Srgb},
      {"sRGB IEC61966-2.1 ", B::Srgb},
      {"DISPLAY_P3", B::DisplayP3},
      {"Display P3", B::DisplayP3},
      {"gray-gamma-2.2", B::GrayGamma22},
      {"dot-gain-20-compat", B::DotGain20Compat},
      {"Lumivandre Coated CMYK (synthetic, 300% TAC, medium GCR)", B::CoatedCmyk},
      {"prophoto rgb-compatible (romm primaries, sorvanta)", B::ProphotoCompat},
      {"ProPhoto RGB-compatible (ROMM colours, Sorvanta)", std::nullopt},
      {"Linear Gray (Sorvanta)", std::nullopt},
      {"", std::nullopt},
      {"-- --", std::nullopt},
      {"sRGB\xC3\xA9", B::Srgb},
  };
  for (const auto &[name, expected] : cases)
    EXPECT_EQ(cms::builtin_profile_from_name(name), expected) << name;
  for (B entry : cms::builtin_profile_catalogue()) {
    EXPECT_EQ(cms::builtin_profile_from_name(cms::builtin_profile_key(entry)), entry);
    EXPECT_EQ(cms::builtin_profile_from_name(cms::builtin_profile_description(entry)), entry);
  }
}

TEST(BuiltinProfiles, IntentNames) {
  const std::vector<std::pair<std::string, std::optional<std::uint8_t>>> cases{
      {"0", 0},
      {"3", 3},
      {"4", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"Perceptual", 0},
      {"Relative Colorimetric", 1},
      {"relative-colorimetric", 1},
      {"colorimetric", 1},
      {"relativ", std::nullopt},
      {"SATURATION", 2},
      {"saturation", 2},
      {"Absolute", 3},
      {"absolute_colorimetric", 3}};
  for (const auto &[name, expected] : cases)
    EXPECT_EQ(cms::intent_from_name(name), expected) << name;
}

TEST(BuiltinProfiles, EveryEntryIsSealedAndReadsBack) {
  for (B entry : cms::builtin_profile_catalogue()) {
    const auto p = cms::builtin_profile(entry);
    ASSERT_TRUE(p && p->icc_bytes) << cms::builtin_profile_key(entry);
    EXPECT_EQ(p, cms::builtin_profile(entry)) << "one shared instance";
    EXPECT_EQ(p->description, cms::builtin_profile_description(entry));
    EXPECT_EQ(p->version_major, 4);
    EXPECT_EQ(p->version_minor, 0x30);
    const auto back = cms::parse_profile(*p->icc_bytes);
    ASSERT_THAT(back, HasValue());
    EXPECT_EQ(cms::write_profile(*back), *p->icc_bytes) << cms::builtin_profile_key(entry);
  }
  using K = cms::IccColorSpace::Kind;
  EXPECT_EQ(cms::builtin_profile(B::Rec2020)->color_space.kind, K::Rgb);
  EXPECT_EQ(cms::builtin_profile(B::SGray)->color_space.kind, K::Gray);
  EXPECT_EQ(cms::builtin_profile(B::LabD50)->profile_class.kind,
            cms::ProfileClass::Kind::ColorSpace);
  const auto cmyk = cms::builtin_profile(B::CoatedCmyk);
  EXPECT_EQ(cmyk->profile_class.kind, cms::ProfileClass::Kind::Output);
  EXPECT_EQ(cmyk->icc_bytes->size(), 236844u);
  const auto image = cms::synthetic_coated_cmyk_image();
  EXPECT_TRUE(std::ranges::equal(*cmyk->icc_bytes, image));

  const auto gray = cms::linear_gray_profile();
  EXPECT_EQ(gray->description, "Linear Gray (Sorvanta)");
  EXPECT_EQ(gray, cms::linear_gray_profile());
  EXPECT_EQ(gray->gray_trc, cms::ToneCurve(cms::curve::Gamma{1.0}));
}

TEST(BuiltinProfiles, ConcurrentFirstRequestsShareOneProfile) {
  std::vector<std::shared_ptr<const cms::IccProfile>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = cms::builtin_profile(B::AcesCg); });
  for (std::thread &t : threads)
    t.join();
  for (const auto &p : seen)
    EXPECT_EQ(p, seen[0]);
}

void expect_rows_sum_to_quantised_d50(const cms::Matrix3 &m) {
  const double white[3] = {0.964202880859375, 1.0, 0.8249053955078125};
  for (int r = 0; r < 3; ++r) {
    std::int64_t sum = 0;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(m[3 * r + c] * 65536.0, std::round(m[3 * r + c] * 65536.0)) << "quantised";
      sum += cms::s15fixed16(m[3 * r + c]);
    }
    EXPECT_EQ(sum, cms::s15fixed16(white[r])) << "row " << r;
  }
}

TEST(BuiltinProfiles, ColorantsAndAdaptation) {
  const auto srgb = cms::builtin_profile(B::Srgb);
  ASSERT_TRUE(srgb->colorant_matrix && srgb->chromatic_adaptation);
  const cms::Matrix3 &m = *srgb->colorant_matrix;
  expect_rows_sum_to_quantised_d50(m);
  const cms::Matrix3 expected{0.4360, 0.3851, 0.1431, 0.2225, 0.7169,
                              0.0606, 0.0139, 0.0971, 0.7139};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(m[i], expected[i], 1e-4) << i;
  const cms::Matrix3 adaptation{1.0479,  0.0229,  -0.0502, 0.0296, 0.9905,
                                -0.0171, -0.0092, 0.0151,  0.7517};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR((*srgb->chromatic_adaptation)[i], adaptation[i], 1e-4) << i;
  EXPECT_EQ(srgb->media_white_point, (cms::Xyz{0.964202880859375, 1.0, 0.8249053955078125}));
  EXPECT_EQ(srgb->copyright.size(), 76u);

  const auto prophoto = cms::builtin_profile(B::ProphotoCompat);
  EXPECT_FALSE(prophoto->chromatic_adaptation);
  expect_rows_sum_to_quantised_d50(*prophoto->colorant_matrix);
  const cms::Matrix3 romm{0.7977, 0.1352, 0.0313, 0.2880, 0.7119, 0.0001, 0.0, 0.0, 0.8249};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR((*prophoto->colorant_matrix)[i], romm[i], 1e-4) << i;
  for (B rgb : {B::DisplayP3, B::AdobeRgbCompat, B::LinearSrgb, B::AcesCg, B::Rec2020})
    expect_rows_sum_to_quantised_d50(*cms::builtin_profile(rgb)->colorant_matrix);
}

TEST(BuiltinProfiles, DependentPrimariesHaveNoMatrix) {
  EXPECT_FALSE(cms::rgb_to_xyz_matrix({{{0.3, 0.3}, {0.3, 0.3}, {0.15, 0.06}}}, cms::kD50));
  const cms::Matrix3 same = cms::bradford_adaptation(cms::kD50, cms::kD50);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(same[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);
}

TEST(BuiltinProfiles, DefaultProfilePerSpace) {
  using K = cms::IccColorSpace::Kind;
  EXPECT_EQ(cms::builtin_profile_for_space({K::Rgb, 0}), cms::builtin_profile(B::Srgb));
  EXPECT_EQ(cms::builtin_profile_for_space({K::Gray, 0}), cms::builtin_profile(B::DotGain20Compat));
  EXPECT_EQ(cms::builtin_profile_for_space({K::Cmyk, 0}), cms::builtin_profile(B::CoatedCmyk));
  EXPECT_EQ(cms::builtin_profile_for_space({K::Lab, 0}), cms::builtin_profile(B::LabD50));
  EXPECT_EQ(cms::builtin_profile_for_space({K::Xyz, 0}), nullptr);
  EXPECT_EQ(cms::builtin_profile_for_space({K::Color, 5}), nullptr);
}

TEST(BuiltinProfiles, GrayAsRgbMapsNeutralsLikeTheGrayProfile) {
  const auto gray = cms::builtin_profile(B::GrayGamma22);
  const auto rgb = cms::gray_profile_as_rgb(*gray);
  ASSERT_TRUE(rgb.has_value());
  EXPECT_EQ(rgb->description, "Gray Gamma 2.2 (Sorvanta) (as RGB)");
  EXPECT_EQ(rgb->color_space.kind, cms::IccColorSpace::Kind::Rgb);
  EXPECT_FALSE(rgb->gray_trc);
  EXPECT_FALSE(rgb->icc_bytes);
  EXPECT_EQ(rgb->rgb_trc,
            (std::array<cms::ToneCurve, 3>{cms::curve::Gamma{2.2}, cms::curve::Gamma{2.2},
                                           cms::curve::Gamma{2.2}}));
  EXPECT_FALSE(cms::gray_profile_as_rgb(*cms::builtin_profile(B::LabD50)));

  const cms::IccProfile sealed = cms::seal_profile(std::move(*cms::gray_profile_as_rgb(*gray)));
  const auto lab = cms::builtin_profile(B::LabD50);
  const std::uint32_t flags = cms::kFlagExactFloat | cms::intent_flag(1);
  const auto from_gray = cms::transform_new(*gray, *lab, flags);
  const auto from_rgb = cms::transform_new(sealed, *lab, flags);
  ASSERT_THAT(from_gray, HasValue());
  ASSERT_THAT(from_rgb, HasValue());
  for (float v : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
    float g_out[3], rgb_out[3];
    const float rgb_in[3] = {v, v, v};
    cms::pipeline_eval(from_gray->pipeline, std::span(&v, 1), g_out);
    cms::pipeline_eval(from_rgb->pipeline, rgb_in, rgb_out);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb_out[c], g_out[c], 2e-4) << "v " << v << " channel " << c;
  }
}

} // namespace
