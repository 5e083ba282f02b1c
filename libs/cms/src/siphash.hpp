#pragma once
// SipHash with c compression and d finalisation rounds (the published keyed hash).

#include <cstdint>
#include <span>

namespace cms::siphash {

std::uint64_t hash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> message);

// SipHash-1-3 under the all-zero key of the length (u64, little-endian) followed by the bytes.
std::uint64_t length_prefixed_13(std::span<const std::uint8_t> bytes);

} // namespace cms::siphash
