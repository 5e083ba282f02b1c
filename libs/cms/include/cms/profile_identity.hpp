#pragma once
// Profile identity, equivalence and output capability.
//
// A profile's identity is a 64-bit hash of its byte image (see profile_writer.hpp), computed
// once per profile and kept in it; equal identities are taken as proof of equality. Two
// profiles are equivalent when their identities agree or when both convert a grid of device
// values to the same Lab within ΔE 0.5. None of these fail: every internal failure answers
// false. All are safe on shared profiles from any thread.

#include "cms/profile.hpp"

#include <cstdint>

namespace cms {

std::uint64_t profile_identity(const IccProfile &profile);

bool profile_equivalent(const IccProfile &a, const IccProfile &b);

// True when the profile can be the destination for the perceptual, relative colorimetric and
// saturation intents.
bool profile_is_output_capable(const IccProfile &profile);

} // namespace cms
