#pragma once
// The relief and lighting of a bevel or emboss: a height map built from the layer's coverage
// (blurred coverage for `Smooth`, an edge-accurate distance ramp for the chisels), optionally
// bent by a contour, roughened by a texture pattern and softened, then lit into a highlight map
// and a shadow map. The region byte says where the painting stage puts the two maps:
// 0 inside the layer, 1 beneath it, 2 over the merged result.

#include "compose/fx_env.hpp"
#include "compose/map.hpp"
#include "compose/pattern_sample.hpp"
#include "compose/render_context.hpp"
#include "doc/effects.hpp"

#include <cstdint>
#include <span>

namespace compose::effects {

struct BevelMaps {
  Map highlight;
  Map shadow;
  std::uint8_t region = 0;
};

// What the chisel ramp reads of a bevel.
struct ChiselParams {
  std::uint8_t region = 0;
  float size = 1;
  bool soft = false;
};

[[nodiscard]] BevelMaps bevel_maps(const Map &shape, const doc::Bevel &bevel, float light_angle,
                                   float light_altitude, const FxEnv &env, RenderContext &context);

// Height map of the bevel before lighting.
[[nodiscard]] Map bevel_height(const Map &shape, const doc::Bevel &bevel, const FxEnv &env,
                               RenderContext &context);

// Chisel heights of rows [first_row, first_row + out.size() / width) from the inner and outer
// edge-accurate distance fields of the whole region.
void bevel_chisel_h(std::size_t first_row, std::span<float> out, std::uint64_t width,
                    std::span<const float> inner, std::span<const float> outer,
                    const ChiselParams &params);

// Adds t times the texture's luminance (or its complement with `invert`) to rows of the height
// map starting at `first_row`; `corner` is the region's top-left document pixel.
void add_texture_rows(std::size_t first_row, std::span<float> rows, std::uint64_t width,
                      const Placement &placement, std::int32_t corner_x, std::int32_t corner_y,
                      const Tile &tile, float t, bool invert);

} // namespace compose::effects
