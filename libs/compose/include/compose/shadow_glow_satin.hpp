#pragma once
// The single grey map of each drop shadow, inner shadow, outer glow, inner glow and satin: the
// effect's strength (0..1) at every pixel of the effect region, built from the layer's coverage.
// Colour, blend mode and opacity are applied when the maps are painted. `corner` is the region's
// top-left document pixel, which anchors the noise pattern.

#include "compose/map.hpp"
#include "doc/effects.hpp"

#include <cstdint>

namespace compose::effects {

struct Corner {
  std::int32_t x0 = 0, y0 = 0;
};

// Offset of a shadow at angle `angle_deg` and length `distance`: away from the light, y down.
struct PixelOffset {
  float dx = 0, dy = 0;
};
[[nodiscard]] PixelOffset light_offset(float angle_deg, float distance) noexcept;

[[nodiscard]] Map shadow_map(const Map &shape, const doc::Shadow &shadow, float light_angle,
                             bool inner, Corner corner);
[[nodiscard]] Map glow_map(const Map &shape, const doc::Glow &glow, bool inner, Corner corner);
[[nodiscard]] Map satin_map(const Map &shape, const doc::Satin &satin);

} // namespace compose::effects
