/*
 * Works out how many pixels a layer's enabled effects can spread, without drawing anything. The
 * effects are prepared as programs, their field requests are merged into one radius per field
 * code, and the widest reach among the steps that write a slot is taken.
 */
#include "gpu/effect_reach.hpp"

#include "gpu/effect_blocks.hpp"
#include "gpu/effects_fallback.hpp"

#include <algorithm>

namespace gpu::fx {

// Disabled effects are dropped, so a program's index need not match the effect's index in the
// layer.
std::vector<PreparedEffect> prepare_layer_effects(const doc::Document &document,
                                                  const doc::Layer &layer, bool vector,
                                                  std::pair<double, double> origin) {
  std::vector<PreparedEffect> programs;
  for (const doc::Effect &effect : layer.effects.items)
    if (doc::effect_enabled(effect))
      programs.push_back(prepare_effect(effect, document.global_light.angle,
                                        document.global_light.altitude, vector, document.patterns,
                                        origin));
  return programs;
}

FieldRadii required_fields(std::span<const PreparedEffect> programs) {
  std::vector<std::vector<std::pair<std::uint8_t, std::int32_t>>> asked;
  for (const PreparedEffect &p : programs) {
    auto &list = asked.emplace_back();
    for (const FieldRequest &f : p.fields)
      list.emplace_back(f.code, f.radius);
  }
  return max_reach_by_source(asked);
}

// Copies sources and margins into the form step_reaches takes. The map passes call this with the
// radii of existing fields, effect_reach with the requested ones.
std::vector<std::int32_t> program_step_reaches(const PreparedEffect &program,
                                               const FieldRadii &radii) {
  std::vector<EffectStep> steps;
  steps.reserve(program.steps.size());
  for (const MapStep &s : program.steps) {
    EffectStep e;
    for (std::size_t i = 0; i < 3; ++i)
      e.inputs[i] = {s.sources[i].kind, s.sources[i].code, s.sources[i].step};
    e.reach = s.margin;
    steps.push_back(e);
  }
  return step_reaches(steps, radii);
}

std::int32_t effect_reach(const doc::Document &document, const doc::Layer &layer) {
  const std::vector<PreparedEffect> programs =
      prepare_layer_effects(document, layer, vector_flag(layer), {0.0, 0.0});
  if (programs.empty())
    return 2;
  const FieldRadii radii = required_fields(programs);
  std::int32_t widest = 0;
  for (const PreparedEffect &p : programs) {
    const std::vector<std::int32_t> reaches = program_step_reaches(p, radii);
    // Intermediate steps are not compared themselves, since only slotted steps deliver a map.
    for (std::size_t i = 0; i < p.steps.size(); ++i)
      if (p.steps[i].slot)
        widest = std::max(widest, reaches[i]);
  }
  // Two pixels are added, so 7 becomes 9, and the test keeps a reach near the integer limit from
  // overflowing.
  return widest > 2'147'483'645 ? 2'147'483'647 : widest + 2;
}

} // namespace gpu::fx
