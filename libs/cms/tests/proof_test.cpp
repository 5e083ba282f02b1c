#include "builtin_profiles_test_support.hpp"
#include "cms/profile_writer.hpp"
#include "cms/proof.hpp"
#include "cms/transform.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using B = cms::BuiltinProfile;
using testing_support::HasValue;

using cms_test::flags;
using cms_test::profile;

std::array<float, 3> apply(const cms::ColorTransform &t, std::array<float, 4> in) {
  std::array<float, cms::kMaxPipelineChannels> out{};
  cms::pipeline_eval(t.pipeline, in, out);
  return {out[0], out[1], out[2]};
}

TEST(Proofing, DisplayLegDependsOnlyOnPaperSimulation) {
  const auto &srgb = profile(B::Srgb);
  const auto &cmyk = profile(B::CoatedCmyk);
  for (bool bpc : {false, true}) {
    const auto plain = cms::proofing_transform(srgb, cmyk, srgb, 0, bpc, false);
    const auto paper = cms::proofing_transform(srgb, cmyk, srgb, 0, bpc, true);
    ASSERT_THAT(plain, HasValue());
    ASSERT_THAT(paper, HasValue());
    EXPECT_EQ(plain->inputs, 3u);
    EXPECT_EQ(plain->outputs, 3u);
    EXPECT_EQ(plain->intent, 0);
    EXPECT_EQ((plain->flags & cms::kFlagBlackPointCompensation) != 0, bpc);
    // White shows as the paper when it is simulated: darker than display white.
    const auto white_plain = apply(*plain, {1, 1, 1});
    const auto white_paper = apply(*paper, {1, 1, 1});
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(white_plain[c], 1.0f, 0.02f);
      EXPECT_LT(white_paper[c], white_plain[c] - 0.02f);
    }
  }
  // The display leg is the same whatever the proof leg's compensation: the proof of the proof
  // device's own colour is unaffected.
  const auto cmyk_doc_a = cms::proofing_transform(cmyk, cmyk, srgb, 1, false, false);
  const auto cmyk_doc_b = cms::proofing_transform(cmyk, cmyk, srgb, 1, true, false);
  ASSERT_THAT(cmyk_doc_a, HasValue());
  ASSERT_THAT(cmyk_doc_b, HasValue());
  const auto a = apply(*cmyk_doc_a, {0.2f, 0.5f, 0.1f, 0.3f});
  const auto b = apply(*cmyk_doc_b, {0.2f, 0.5f, 0.1f, 0.3f});
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(a[c], b[c], 0.01f);
}

TEST(Proofing, ProofDeviceValuesAreClippedBeforeTheDisplayLeg) {
  // A linear RGB document whose values exceed 1 in the proof space (sRGB, relative): a float
  // value above 1 on one channel must look exactly like 1.
  const auto &lin = profile(B::LinearSrgb);
  const auto &srgb = profile(B::Srgb);
  const auto proof = cms::proofing_transform(lin, srgb, srgb, 1, false, false);
  ASSERT_THAT(proof, HasValue());
  const auto over = apply(*proof, {1.6f, 0.3f, 0.2f});
  const auto at_one = apply(*proof, {1.0f, 0.3f, 0.2f});
  for (int c = 0; c < 3; ++c)
    EXPECT_FLOAT_EQ(over[c], at_one[c]);
}

TEST(Proofing, ErrorsComeFromTheLegs) {
  auto input_only = cms::parse_profile(*profile(B::CoatedCmyk).icc_bytes);
  ASSERT_THAT(input_only, HasValue());
  input_only->b2a = {};
  EXPECT_FALSE(
      cms::proofing_transform(profile(B::Srgb), *input_only, profile(B::Srgb), 0, false, false));
}

} // namespace
