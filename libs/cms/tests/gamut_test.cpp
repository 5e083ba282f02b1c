#include "builtin_profiles_test_support.hpp"
#include "cms/gamut.hpp"
#include "cms/profile_writer.hpp"
#include "cms/transform.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using B = cms::BuiltinProfile;
using testing_support::HasValue;

using cms_test::flags;
using cms_test::profile;

TEST(GamutCheck, ThreeChannelSourceAgainstCmyk) {
  const auto checker = cms::gamut_checker_new(profile(B::Srgb), profile(B::CoatedCmyk), 4.0f);
  ASSERT_THAT(checker, HasValue());
  EXPECT_EQ(checker->channels, 3u);
  ASSERT_TRUE(checker->table);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  const float blue[3] = {0.0f, 0.0f, 1.0f};
  EXPECT_LT(cms::gamut_check(*checker, grey), 1.0f);
  EXPECT_GT(cms::gamut_check(*checker, blue), 10.0f);
  EXPECT_TRUE(cms::out_of_gamut(*checker, blue));
  EXPECT_FALSE(cms::out_of_gamut(*checker, grey));
  const float below[3] = {-0.1f, 0.3f, 0.6f};
  const float zero[3] = {0.0f, 0.3f, 0.6f};
  EXPECT_EQ(cms::gamut_check(*checker, below), cms::gamut_check(*checker, zero));
}

TEST(GamutCheck, ExactReproductionAndThresholdBoundary) {
  const auto same = cms::gamut_checker_new(profile(B::Srgb), profile(B::Srgb), 4.0f);
  ASSERT_THAT(same, HasValue());
  for (float v : {0.0f, 0.25f, 1.0f}) {
    const float c[3] = {v, 1.0f - v, 0.5f};
    EXPECT_NEAR(cms::gamut_check(*same, c), 0.0f, 1e-3f);
  }
  cms::GamutChecker at = *cms::gamut_checker_new(profile(B::Srgb), profile(B::CoatedCmyk), 0.0f);
  const float blue[3] = {0.0f, 0.0f, 1.0f};
  at.threshold = cms::gamut_check(at, blue);
  EXPECT_FALSE(cms::out_of_gamut(at, blue)) << "a difference equal to the threshold is in gamut";
}

TEST(GamutCheck, GreyAndCmykSourcesUseTables) {
  const auto grey = cms::gamut_checker_new(profile(B::GrayGamma22), profile(B::Srgb), 4.0f);
  ASSERT_THAT(grey, HasValue());
  ASSERT_TRUE(grey->table);
  EXPECT_EQ(grey->table->grid, std::vector<std::size_t>{256});
  const auto cmyk = cms::gamut_checker_new(profile(B::CoatedCmyk), profile(B::Srgb), 4.0f);
  ASSERT_THAT(cmyk, HasValue());
  EXPECT_EQ(cmyk->table->grid, (std::vector<std::size_t>{17, 17, 17, 17}));
  const float paper[4] = {0, 0, 0, 0};
  EXPECT_LT(cms::gamut_check(*cmyk, paper), 1.0f);
}

} // namespace
