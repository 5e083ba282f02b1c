#pragma once
// The SplitMix64 output mix that every reproducible random choice of painting is built on (dab
// jitter, dither, dissolve, the noise grain, derived stroke seeds).

#include <cstdint>

namespace paint {

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

constexpr std::uint64_t splitmix_mix(std::uint64_t z) noexcept {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}

// The top 24 bits of a mixed value as a float in [0, 1).
constexpr float unit_of(std::uint64_t mixed) noexcept {
  return static_cast<float>(mixed >> 40) * 0x1p-24f;
}

} // namespace paint
