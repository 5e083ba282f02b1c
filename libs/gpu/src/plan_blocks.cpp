/*
 * Offers the planner a plain blend pass and a set of checks that return the reason for compositing
 * on the CPU, or nullopt when they find none. The stop checks work on positions alone, while
 * first_cpu_reason plans the whole document and drops the plan.
 */
#include "gpu/plan_blocks.hpp"

#include "gpu/compositor.hpp"
#include "gpu/effects_fallback.hpp"
#include "gpu/plan_document.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace gpu::plan {
namespace {

constexpr float kStopSpacing = 1.0f / 4095;

template <class Stops> std::optional<std::string> check_stops(const Stops &stops) {
  std::vector<float> positions;
  for (const auto &stop : stops)
    positions.push_back(stop.position);
  return check_stop_spacing(positions);
}

} // namespace

// The backdrop is input 0 and the source input 1, the reverse of the parameters. emit consumes one
// reference on each.
Slot push_normal_blend(PassPlan &plan, Slot source, Slot backdrop, float opacity) {
  PlannedPass pass;
  pass.kind = PassKind::Blend;
  pass.inputs[0] = backdrop;
  pass.inputs[1] = source;
  pass.opacity = opacity;
  return emit(plan, std::move(pass));
}

std::optional<std::string> check_stop_spacing(std::span<const float> positions) {
  std::vector<float> sorted(positions.begin(), positions.end());
  // The IEEE total order: NaN positions sort to the ends (a plain < is no strict weak order with
  // NaN), and their differences never count as close.
  std::ranges::sort(sorted, {}, [](float v) {
    // Negative floats have bit patterns that rise with magnitude; flipping their lower 31 bits
    // reverses that, so -2 sorts before -1 as an integer.
    const auto bits = std::bit_cast<std::int32_t>(v);
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
  });
  // Once sorted, only neighbours need comparing. Positions 0.5 and 0.5001 are 0.0001 apart, under
  // the limit of about 0.00024, and give a reason.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] - sorted[i - 1] < kStopSpacing)
      return std::string("coincident gradient stops (composited on the CPU)");
  return std::nullopt;
}

std::optional<std::string> check_color_stops(std::span<const doc::ColorStop> stops) {
  return check_stops(stops);
}

std::optional<std::string> check_opacity_stops(std::span<const doc::OpacityStop> stops) {
  return check_stops(stops);
}

std::optional<std::string> first_cpu_reason(const doc::Document &document) {
  auto plan = plan_document(document);
  if (!plan)
    return plan.error().text;
  return std::nullopt;
}

// Goes further than the overload above: a document that plans without error is still checked
// against this compositor's effect limits and reach.
std::optional<std::string> first_cpu_reason(const GpuCompositor &compositor,
                                            const doc::Document &document) {
  auto plan = plan_document(document);
  if (!plan)
    return plan.error().text;
  return fx::effects_fallback_reason(compositor.effect_limits(), document, plan->effect_layers,
                                     plan->passes, compositor.effect_reach());
}

} // namespace gpu::plan
