#pragma once
// The Color Replacement brush, one dab at a time: under each dab the pixels whose display colour
// lies within `tolerance` of a reference colour take the hue, saturation, colour or luminosity
// of the replacement colour; alpha never changes. The reference is sampled under every dab's
// centre, once under the first dab, or taken from the background swatch; "contiguous" and
// "findEdges" keep only the pixels connected to the dab's centre. Every test and sample reads
// the snapshot taken when the stroke began, so replaced pixels never become the reference.
//
// The replaced colours build up in `state.working` (a copy of the target at the start, sharing
// its tiles); the target then receives base + (working − base) × min(1, opacity × selection)
// over each dab's rectangle. Runs on the calling thread; the target is held exclusively.

#include "paint/brush.hpp"
#include "paint/dab_params.hpp"
#include "paint/stroke_point.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace paint {

enum class ReplaceMode : std::uint8_t { Hue = 0, Saturation = 1, Color = 2, Luminosity = 3 };
enum class ReplaceSampling : std::uint8_t { Continuous = 0, Once = 1, BackgroundSwatch = 2 };
enum class ReplaceLimits : std::uint8_t { Discontiguous = 0, Contiguous = 1, FindEdges = 2 };

struct ColorReplacementOptions {
  std::array<float, 3> color{0, 0, 0};
  Rgba background{1, 1, 1, 1};
  float tolerance = 0.3f; // 0..1, in display RGB units
  ReplaceMode mode = ReplaceMode::Color;
  ReplaceSampling sampling = ReplaceSampling::Continuous;
  ReplaceLimits limits = ReplaceLimits::Contiguous;
  bool anti_alias = true;
};

struct ColorReplacementState {
  raster::Surface snapshot; // the target when the stroke began
  raster::Surface working;  // the replaced colours so far
  std::optional<std::array<float, 3>> once_reference;
  std::vector<float> mask, tolerance, pixels, base, selection; // reused per dab
  std::vector<std::int32_t> fill_stack;
};

ColorReplacementState color_replacement_state(const raster::Surface &target);

// Replaces colours under the dabs, in order; gives the union of the rectangles written.
geom::IntRect replace_colors_under_dabs(raster::Surface &target, std::span<const Dab> dabs,
                                        const DabParams &params,
                                        const ColorReplacementOptions &options,
                                        ColorReplacementState &state,
                                        const raster::Surface *selection);

// Keeps only the 4-connected component of positive values that holds the seed; every value
// becomes 0 when the seed's is not positive.
void contiguous_fill(std::span<float> values, std::int32_t width, std::int32_t height,
                     std::int32_t seed_x, std::int32_t seed_y, std::vector<std::int32_t> &stack);

} // namespace paint
