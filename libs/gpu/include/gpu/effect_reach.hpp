#pragma once
// How far a layer's effect maps reach beyond its shape, from the map programs of its enabled
// effects: the CPU fields each step reads (out to the largest radius any effect asks of a code)
// and the margins of the steps. Pure; nothing is kept between calls.

#include "gpu/effect_program.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace gpu::fx {

using FieldRadii = std::map<std::uint8_t, std::int32_t>;

// The programs of the layer's enabled effects, in list order (disabled items take no number).
[[nodiscard]] std::vector<PreparedEffect> prepare_layer_effects(const doc::Document &document,
                                                                const doc::Layer &layer,
                                                                bool vector,
                                                                std::pair<double, double> origin);

// Per field code the largest radius the programs ask for, at least 0.
[[nodiscard]] FieldRadii required_fields(std::span<const PreparedEffect> programs);

// The reach of each step: its sources' reaches at their largest (a field's radius plus 9 for
// codes 2 and 3, plus 3 for the others; an earlier step's own reach) plus its margin.
[[nodiscard]] std::vector<std::int32_t> program_step_reaches(const PreparedEffect &program,
                                                             const FieldRadii &radii);

// The largest reach, plus 2, of the steps that write map slots; 2 without any.
[[nodiscard]] std::int32_t effect_reach(const doc::Document &document, const doc::Layer &layer);

} // namespace gpu::fx
