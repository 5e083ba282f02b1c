#include "builtin_profiles_test_support.hpp"
#include "cms/display_lut.hpp"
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

TEST(DisplayLut, CornersGreyAndPacking) {
  const auto t = cms::transform_new(profile(B::Srgb), profile(B::Srgb), flags(1));
  ASSERT_THAT(t, HasValue());
  const cms::DisplayLut3d lut = cms::display_lut3d(*t, 2);
  ASSERT_EQ(lut.entries.size(), 8u);
  const std::array<float, 4> red = lut.entries[1];
  EXPECT_NEAR(red[0], 1.0f, 1e-4f);
  EXPECT_NEAR(red[1], 0.0f, 1e-4f);
  EXPECT_NEAR(red[2], 0.0f, 1e-4f);
  EXPECT_EQ(red[3], 1.0f);
  const std::vector<std::uint8_t> packed = cms::display_lut3d_rgba8(lut);
  ASSERT_EQ(packed.size(), 32u);
  EXPECT_THAT(std::vector<std::uint8_t>(packed.begin() + 4, packed.begin() + 8),
              testing::ElementsAre(255, 0, 0, 255));
  EXPECT_THAT(std::vector<std::uint8_t>(packed.end() - 4, packed.end()),
              testing::ElementsAre(255, 255, 255, 255));

  const auto to_grey = cms::transform_new(profile(B::Srgb), profile(B::GrayGamma22), flags(1));
  ASSERT_THAT(to_grey, HasValue());
  const cms::DisplayLut3d grey = cms::display_lut3d(*to_grey, 3);
  for (const auto &e : grey.entries) {
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(e[0], e[2]);
    EXPECT_EQ(e[3], 1.0f);
  }

  cms::DisplayLut3d odd{1, {{-0.5f, 1.5f, 0.5f, NAN}}};
  EXPECT_THAT(cms::display_lut3d_rgba8(odd), testing::ElementsAre(0, 255, 128, 0));
}

TEST(DisplayLutDeathTest, Preconditions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto rgb = cms::transform_new(profile(B::Srgb), profile(B::Srgb), flags(1));
  const auto cmyk = cms::transform_new(profile(B::CoatedCmyk), profile(B::Srgb), flags(1));
  ASSERT_THAT(rgb, HasValue());
  ASSERT_THAT(cmyk, HasValue());
  EXPECT_DEATH(cms::display_lut3d(*rgb, 1), "LUT size");
  EXPECT_DEATH(cms::display_lut3d(*cmyk, 2), "display LUTs need a 3→3 or 3→1 transform");
}

} // namespace
