#pragma once
// The one entry through which the GPU compositor asks for any distance field of a coverage map,
// selected by a numbered kind.

#include <cstdint>
#include <vector>

namespace compose {

enum class DistanceFieldKind : std::uint8_t {
  OuterExact = 0,
  InnerExact = 1,
  RefinedOuter = 2,
  RefinedInner = 3,
  OuterChamfer = 4,
  InvertedOuterChamfer = 5,
  InnerChamfer = 6,
  OuterExactAgain = 7,
  NormalizedOuterExact = 8,
  NormalizedOuterChamfer = 9,
};

namespace effects {

// One value per pixel of the width x height coverage, which the call takes over. `size` is the
// effect size in pixels, read by the refined kinds only.
[[nodiscard]] std::vector<float> distance_field(DistanceFieldKind kind, std::vector<float> coverage,
                                                std::uint64_t width, std::uint64_t height,
                                                float size);

} // namespace effects
} // namespace compose
