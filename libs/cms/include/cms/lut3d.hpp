#pragma once
// A 3-D colour lookup table: RGB in, RGB out, through a cubic grid of sample colours.
//
// `data` holds size³ entries of three floats (R, G, B), grid points with the red index fastest
// (entry index r + n·g + n²·b); grid index i stands for the input domain_min + i/(n − 1) of the
// range up to domain_max. Tables are plain values. Every table read from a file or made by
// `lut3d_new` has 2 ≤ size ≤ 129, exactly size³ × 3 finite values and, per channel, finite
// domain bounds with domain_min < domain_max.

#include "base/error.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cms {

struct Lut3D {
  std::string title;
  std::uint64_t size = 0;
  std::vector<float> data;
  std::array<float, 3> domain_min{0.0f, 0.0f, 0.0f};
  std::array<float, 3> domain_max{1.0f, 1.0f, 1.0f};

  friend bool operator==(const Lut3D &, const Lut3D &) = default;
};

// The error of every LUT reader: a one-line text.
using LutError = base::Message;

inline constexpr std::uint64_t kMinLutSize = 2;
inline constexpr std::uint64_t kMaxLutSize = 129;

// Accepts the candidate unchanged when its size, value count and values are valid.
[[nodiscard]] base::Result<Lut3D, LutError> lut3d_new(Lut3D candidate);

// The identity table with n points per axis, titled "Identity" (not validated: n is the
// caller's choice).
Lut3D identity_lut(std::uint64_t n);

} // namespace cms
