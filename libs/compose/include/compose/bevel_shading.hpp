#pragma once
// Lighting a bevel's height map into its highlight and shadow maps, and joining the inner and
// outer halves of an emboss by the shape. Both passes spread rows over the pass threads; the
// caller passes maps of equal sizes (a smaller height map reads as 0 where it has no value).

#include "compose/lut.hpp"
#include "compose/map.hpp"

#include <array>
#include <optional>
#include <utility>

namespace compose::effects {

// Which outside pixels belong to an outer bevel: those whose test height is above 1e-5, or with
// `neighbours` set, one of whose four neighbours is.
struct BevelTest {
  const Map &height_map;
  bool neighbours = false;
};

struct ShadeInput {
  const Map &shape;
  const Map &height_map;
  std::array<float, 3> light; // unit vector towards the light, y down
  float sin_altitude = 0;     // shading of flat ground
  float depth = 0;            // slope scale of the height map
  bool outer = false;         // shade outside the shape instead of the shape
  BevelTest test;
};

// Highlight and shadow maps (values 0..1), passed through the gloss table when there is one.
[[nodiscard]] std::pair<Map, Map> shade_into(const ShadeInput &input,
                                             const std::optional<Lut> &gloss);

// (1 - min(s, 1)) * outer + (s > INSIDE_EPS ? inner : 0) per pixel; consumes both maps.
[[nodiscard]] Map join_inner_outer(const Map &shape, Map inner, Map outer);

} // namespace compose::effects
