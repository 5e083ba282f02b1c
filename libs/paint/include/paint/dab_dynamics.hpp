#pragma once
// From a stroke sample to the dabs that are stamped: how many (scattering count), where
// (scatter), how large (size from pressure or the shape dynamics), at which angle and roundness,
// mirrored or not, projected by the pen tilt, with which flow, opacity cap, wetness, mix and
// colour (colour dynamics per dab or once per stroke). Every random choice is a pure function of
// the brush seed, a counter and a constant per property, so the same points, settings and seed
// always give the same dabs. The dab counter advances once a dab.

#include "paint/brush.hpp"
#include "paint/stroke_point.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace paint {

struct DynamicsState {
  std::uint64_t dab_counter = 0;
  std::optional<Rgba> stroke_color; // per-stroke colour dynamics, made at the first dab
};

// A value in [0, 1) from the counter, the property's constant and the seed.
float unit_random(std::uint64_t counter, std::uint64_t property, std::uint64_t seed) noexcept;

// The value of the input that drives `dynamic`, after its curve (1 for off and directions).
float control_value(const Dynamic &dynamic, const StrokeSample &sample) noexcept;

Rgba dab_color_dynamics(const BrushSettings &settings, const StrokeSample &sample,
                        std::uint64_t seed, std::uint64_t counter) noexcept;

void dab_dynamics(const BrushSettings &settings, DynamicsState &state, const StrokeSample &sample,
                  std::vector<Dab> &out);

} // namespace paint
