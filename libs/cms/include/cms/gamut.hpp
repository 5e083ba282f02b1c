#pragma once
// Gamut checks: how far a colour's reproduction on a destination device lies from the colour
// itself, as CIE 1976 ΔE*ab between the source's Lab and the Lab after a round trip through the
// destination (its device values clipped to 0..1). Grey, RGB-like and CMYK sources precompute
// the difference on a grid (256, 33³ or 17⁴ points) and look it up with clamped inputs; other
// sources evaluate both stage lists per colour, unclamped. Checkers are immutable values that
// any number of threads may read.

#include "cms/clut.hpp"
#include "cms/icc_error.hpp"
#include "cms/pipeline.hpp"
#include "cms/profile.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

namespace cms {

struct GamutChecker {
  Pipeline reference;  // source to the Lab D50 identity profile
  Pipeline round_trip; // source to destination, clamp, destination to Lab
  std::optional<Clut> table;
  std::size_t channels = 0;
  float threshold = 4.0f;
};

[[nodiscard]] std::expected<GamutChecker, IccError>
gamut_checker_new(const IccProfile &source, const IccProfile &destination, float threshold);

// The colour difference; out of gamut when it exceeds the threshold. `colour` holds at least
// `channels` values in the source's 0..1 encoding.
float gamut_check(const GamutChecker &checker, std::span<const float> colour);

inline bool out_of_gamut(const GamutChecker &checker, std::span<const float> colour) {
  return gamut_check(checker, colour) > checker.threshold;
}

} // namespace cms
