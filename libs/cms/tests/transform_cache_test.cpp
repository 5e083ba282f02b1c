#include "builtin_profiles_test_support.hpp"
#include "cms/profile_writer.hpp"
#include "cms/transform.hpp"
#include "cms/transform_cache.hpp"
#include "support/expected_matchers.hpp"
#include "transform_cache_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using B = cms::BuiltinProfile;
using testing_support::HasValue;

using cms_test::flags;
using cms_test::profile;

TEST(TransformCache, KeysByImageAndFlags) {
  cms::transform_cache_internal::clear();
  const auto first = cms::cached_transform(profile(B::Srgb), profile(B::CoatedCmyk), flags(0));
  ASSERT_THAT(first, HasValue());
  // A second object holding the same bytes shares the entry.
  auto copy = cms::parse_profile(*profile(B::Srgb).icc_bytes);
  ASSERT_THAT(copy, HasValue());
  const auto same = cms::cached_transform(*copy, profile(B::CoatedCmyk), flags(0));
  ASSERT_THAT(same, HasValue());
  EXPECT_EQ(*first, *same);
  EXPECT_EQ(cms::transform_cache_internal::size(), 1u);

  const auto bpc = cms::cached_transform(profile(B::Srgb), profile(B::CoatedCmyk), flags(0, true));
  const auto other_intent =
      cms::cached_transform(profile(B::Srgb), profile(B::CoatedCmyk), flags(1));
  ASSERT_THAT(bpc, HasValue());
  ASSERT_THAT(other_intent, HasValue());
  EXPECT_NE(*bpc, *first);
  EXPECT_NE(*other_intent, *first);
  EXPECT_EQ(cms::transform_cache_internal::size(), 3u);
}

TEST(TransformCache, EmptiesWhenFullAndNeverStoresFailures) {
  cms::transform_cache_internal::clear();
  const B destinations[] = {B::Srgb,           B::DisplayP3,   B::AdobeRgbCompat,
                            B::ProphotoCompat, B::LinearSrgb,  B::AcesCg,
                            B::Rec2020,        B::GrayGamma22, B::SGray};
  std::vector<std::uint32_t> all_flags;
  for (std::uint8_t intent = 0; intent < 4; ++intent)
    for (bool bpc : {false, true})
      all_flags.push_back(flags(intent, bpc));
  std::size_t keys = 0;
  std::shared_ptr<const cms::ColorTransform> first;
  for (B dst : destinations)
    for (std::uint32_t f : all_flags) {
      if (keys == 66)
        break;
      auto t = cms::cached_transform(profile(B::Srgb), profile(dst), f);
      ASSERT_THAT(t, HasValue());
      if (keys == 0)
        first = *t;
      ++keys;
      if (keys <= 65) {
        EXPECT_EQ(cms::transform_cache_internal::size(), keys);
      }
    }
  ASSERT_EQ(keys, 66u);
  EXPECT_EQ(cms::transform_cache_internal::size(), 1u) << "the 66th key empties the cache";
  const auto rebuilt = cms::cached_transform(profile(B::Srgb), profile(B::Srgb), all_flags[0]);
  ASSERT_THAT(rebuilt, HasValue());
  EXPECT_NE(*rebuilt, first) << "the emptied entry is built again";
  EXPECT_EQ(first.use_count(), 1) << "the holder keeps its transform";

  // A CMYK profile without BToA tables cannot be a destination: the failure is not cached.
  auto input_only = cms::parse_profile(*profile(B::CoatedCmyk).icc_bytes);
  ASSERT_THAT(input_only, HasValue());
  input_only->b2a = {};
  const cms::IccProfile sealed = cms::seal_profile(std::move(*input_only));
  const std::size_t before = cms::transform_cache_internal::size();
  EXPECT_FALSE(cms::cached_transform(profile(B::Srgb), sealed, flags(0)).has_value());
  EXPECT_FALSE(cms::cached_transform(profile(B::Srgb), sealed, flags(0)).has_value());
  EXPECT_EQ(cms::transform_cache_internal::size(), before);
}

TEST(TransformCache, ConcurrentRequestsForOneKey) {
  cms::transform_cache_internal::clear();
  std::vector<std::shared_ptr<const cms::ColorTransform>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      auto t = cms::cached_transform(profile(B::Srgb), profile(B::Rec2020), flags(1));
      if (t)
        got[i] = *t;
    });
  for (std::thread &t : threads)
    t.join();
  for (const auto &t : got)
    ASSERT_NE(t, nullptr);
  EXPECT_EQ(cms::transform_cache_internal::size(), 1u);
  const auto later = cms::cached_transform(profile(B::Srgb), profile(B::Rec2020), flags(1));
  ASSERT_THAT(later, HasValue());
  EXPECT_TRUE(std::ranges::find(got, *later) != got.end()) << "one of the built transforms stays";
}

} // namespace
