#include "cms/profile_identity.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"
#include "siphash.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using B = cms::BuiltinProfile;
using testing_support::HasValue;

std::vector<std::uint8_t> iota_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(i);
  return out;
}

TEST(SipHash, PublishedAndReferenceVectors) {
  // The reference vector of the SipHash paper (2-4, key 00..0f, message 00..0e).
  EXPECT_EQ(cms::siphash::hash(2, 4, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, iota_bytes(15)),
            0xa129ca6149be45e5ull);
  // SipHash-1-3 under the zero key, as computed by an independent implementation.
  EXPECT_EQ(cms::siphash::hash(1, 3, 0, 0, iota_bytes(15)), 0xf30eb725bb91c9eaull);
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(cms::siphash::length_prefixed_13(abc), 0x4aa3e4b34416e6c9ull);
}

cms::IccProfile parsed(std::span<const std::uint8_t> bytes) {
  auto p = cms::parse_profile(bytes);
  EXPECT_THAT(p, HasValue());
  return std::move(*p);
}

TEST(ProfileIdentity, SameBytesSameIdentityAcrossThreads) {
  const auto srgb = cms::builtin_profile(B::Srgb);
  const cms::IccProfile again = parsed(*srgb->icc_bytes);
  std::vector<std::uint64_t> ids(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] { ids[i] = cms::profile_identity(i % 2 ? *srgb : again); });
  for (auto &t : threads)
    t.join();
  for (std::uint64_t id : ids)
    EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(ids[0], cms::siphash::length_prefixed_13(*srgb->icc_bytes));
  EXPECT_TRUE(cms::profile_equivalent(*srgb, again));
  EXPECT_TRUE(cms::profile_equivalent(*srgb, *srgb));
}

TEST(ProfileIdentity, ChangedDescriptionChangesIdentityNotColours) {
  const auto srgb = cms::builtin_profile(B::Srgb);
  std::vector<std::uint8_t> bytes = *srgb->icc_bytes;
  // The description is the first tag's data: its first text unit is at offset + 28.
  const std::size_t desc = std::size_t(bytes[136]) << 24 | std::size_t(bytes[137]) << 16 |
                           std::size_t(bytes[138]) << 8 | bytes[139];
  bytes[desc + 29] ^= 0x01;
  const cms::IccProfile renamed = parsed(bytes);
  EXPECT_NE(renamed.description, srgb->description);
  EXPECT_NE(cms::profile_identity(renamed), cms::profile_identity(*srgb));
  EXPECT_TRUE(cms::profile_equivalent(renamed, *srgb));
  EXPECT_TRUE(cms::profile_equivalent(*srgb, renamed));
}

TEST(ProfileIdentity, Equivalence) {
  const auto g22 = cms::gray_trc_profile("a", cms::curve::Gamma{2.2});
  EXPECT_TRUE(cms::profile_equivalent(g22, cms::gray_trc_profile("b", cms::curve::Gamma{2.22})));
  EXPECT_FALSE(cms::profile_equivalent(g22, cms::gray_trc_profile("c", cms::curve::Gamma{2.25})));
  EXPECT_FALSE(cms::profile_equivalent(*cms::builtin_profile(B::Srgb), g22));
  EXPECT_FALSE(cms::profile_equivalent(*cms::builtin_profile(B::Srgb),
                                       *cms::builtin_profile(B::AdobeRgbCompat)));
  EXPECT_TRUE(cms::profile_equivalent(
      *cms::builtin_profile(B::SGray),
      cms::gray_trc_profile("sGray copy", std::get<cms::curve::Parametric>(
                                              *cms::builtin_profile(B::SGray)->gray_trc))));
  // The coated CMYK profile against a reparse of itself with another description.
  const auto cmyk = cms::builtin_profile(B::CoatedCmyk);
  cms::IccProfile renamed = parsed(*cmyk->icc_bytes);
  renamed.description = "renamed";
  renamed = cms::seal_profile(std::move(renamed));
  EXPECT_TRUE(cms::profile_equivalent(*cmyk, renamed));

  // Two unknown spaces with one signature pass the space test but have no channels.
  cms::IccProfile u1 = cms::gray_trc_profile("u1", cms::curve::Gamma{1.0});
  u1.color_space = {cms::IccColorSpace::Kind::Unknown, 0x41424344};
  cms::IccProfile u2 = cms::gray_trc_profile("u2", cms::curve::Gamma{1.0});
  u2.color_space = {cms::IccColorSpace::Kind::Unknown, 0x41424344};
  EXPECT_FALSE(
      cms::profile_equivalent(cms::seal_profile(std::move(u1)), cms::seal_profile(std::move(u2))));
}

TEST(ProfileIdentity, OutputCapability) {
  EXPECT_TRUE(cms::profile_is_output_capable(*cms::builtin_profile(B::Srgb)));
  EXPECT_TRUE(cms::profile_is_output_capable(*cms::builtin_profile(B::CoatedCmyk)));
  EXPECT_TRUE(cms::profile_is_output_capable(*cms::builtin_profile(B::DotGain20Compat)));
  cms::IccProfile input_only = parsed(*cms::builtin_profile(B::CoatedCmyk)->icc_bytes);
  input_only.b2a = {};
  EXPECT_FALSE(cms::profile_is_output_capable(cms::seal_profile(std::move(input_only))));
  cms::IccProfile singular = parsed(*cms::builtin_profile(B::Srgb)->icc_bytes);
  singular.colorant_matrix = cms::Matrix3{1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(cms::profile_is_output_capable(cms::seal_profile(std::move(singular))));
}

} // namespace
