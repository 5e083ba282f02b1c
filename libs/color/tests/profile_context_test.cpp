#include "color/profile_context.hpp"

#include "color/mode_conversion.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"
#include "cms/synthetic_cmyk.hpp"
#include "cms/transform_apply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using color::ProfileBytes;

ProfileBytes copy_of(const std::vector<std::uint8_t> &bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// A CMYK profile other than the built-in one: a heavier ink limit on small grids.
const std::vector<std::uint8_t> &other_cmyk_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    cms::SyntheticCmykParams params = cms::default_coated_cmyk_params();
    params.description = "Test CMYK, 340% TAC";
    params.total_ink_limit = 3.4;
    params.atob_grid_points = 5;
    params.btoa_grid_points = 9;
    return *cms::profile_icc_bytes(cms::synthesize_cmyk_profile(params));
  }();
  return bytes;
}

const std::vector<std::uint8_t> &builtin_bytes(cms::BuiltinProfile entry) {
  return *cms::profile_icc_bytes(*cms::builtin_profile(entry));
}

TEST(ProfileContextCache, OneContextPerBufferIdentity) {
  EXPECT_EQ(color::profile_context_cached(nullptr), nullptr);
  const ProfileBytes first = copy_of(other_cmyk_bytes());
  const auto context = color::profile_context_cached(first);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(color::profile_context_cached(first), context);
  const ProfileBytes same_bytes = copy_of(other_cmyk_bytes());
  const auto second = color::profile_context_cached(same_bytes);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, context);
  EXPECT_EQ(second->identity, context->identity);
}

TEST(ProfileContextCache, NoContextForOtherSpacesGarbageOrTheBuiltinCmyk) {
  for (const ProfileBytes &bytes :
       {copy_of(builtin_bytes(cms::BuiltinProfile::Srgb)),
        copy_of(builtin_bytes(cms::BuiltinProfile::GrayGamma22)),
        copy_of(builtin_bytes(cms::BuiltinProfile::CoatedCmyk)), copy_of({1, 2, 3})}) {
    EXPECT_EQ(color::profile_context_cached(bytes), nullptr);
    EXPECT_EQ(color::profile_context_cached(bytes), nullptr); // the failure is remembered
  }
}

TEST(ProfileContextCache, InstalledContextDrivesCmykConversions) {
  const auto context = color::profile_context_cached(copy_of(other_cmyk_bytes()));
  ASSERT_NE(context, nullptr);
  const color::Cmyk ink{0.35f, 0.6f, 0.15f, 0.1f};
  const auto by_default = color::cmyk_to_rgb_cached(ink);
  const auto by_document =
      color::with_thread_cmyk_transform(context, [&] { return color::cmyk_to_rgb_cached(ink); });
  std::array<float, 3> expected{};
  cms::transform_pixel(context->to_rgb, ink, expected);
  EXPECT_EQ(by_document, expected);
  EXPECT_NE(by_document, by_default);
  EXPECT_EQ(color::cmyk_to_rgb_cached(ink), by_default);
  // Another thread starts with an empty slot, whatever this one holds.
  color::with_thread_cmyk_transform(context, [&] {
    std::thread([&] { EXPECT_EQ(color::thread_cmyk_transform(), nullptr); }).join();
  });
}

} // namespace
