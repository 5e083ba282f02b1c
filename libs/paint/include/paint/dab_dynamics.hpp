#pragma once
// From a stroke sample to the dab that is stamped: its size from the brush size and, with
// `pressure_size`, the pen pressure; its flow; its opacity cap (the pen pressure with
// `pressure_opacity`); its angle, roundness, flips and colour from the brush. The dab counter
// advances once a dab.

#include "paint/brush.hpp"
#include "paint/stroke_point.hpp"

#include <cstdint>
#include <vector>

namespace paint {

void dab_dynamics(const BrushSettings &settings, std::uint64_t &dab_counter,
                  const StrokeSample &sample, std::vector<Dab> &out);

} // namespace paint
