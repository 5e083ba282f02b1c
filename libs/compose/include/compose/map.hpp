#pragma once
// The grey image of the layer effects renderer: one 32-bit float per pixel of an effect region,
// row by row. Pixels outside the map read as 0 unless an operation passes another outside value.
// Values are coverages or strengths in 0..1 unless an operation says otherwise.

#include <cstdint>
#include <vector>

namespace compose {

// A coverage above this counts as inside a layer (0.5/255 as a 32-bit float).
inline constexpr float INSIDE_EPS = 0.0019607844f;
// A normalised coverage at or above this counts as full (254.5/255 as a 32-bit float).
inline constexpr float kFullEps = 1.0f - INSIDE_EPS;

struct Map {
  std::vector<float> values;
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  // The map with its content moved by (dx, dy) pixels, bilinearly for fractional offsets;
  // pixels that come from outside the map take `outside`.
  [[nodiscard]] Map shifted(float dx, float dy, float outside) const;

  bool empty() const noexcept { return width == 0 || height == 0; }
  friend bool operator==(const Map &, const Map &) = default;
};

} // namespace compose
