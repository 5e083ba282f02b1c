/*
 * Keeps the planner's slots by use count and appends passes to the plan. Emitting picks a slot for
 * the output, then drops one reference on each input; a slot whose count reaches zero goes on the
 * free list for a later pass. One slot number can therefore stand for different contents along the
 * list, and the passes only make sense in their recorded order.
 */
#include "gpu/pass_plan.hpp"

#include "base/contract.hpp"

#include <utility>

namespace gpu {

// Indexed by the enum's value without a range check, so the names must stay in PassKind order.
std::string_view pass_kind_name(PassKind kind) noexcept {
  constexpr std::array<std::string_view, kPassKindCount> names{
      "Clear",       "Content",  "Mask",     "Blend",       "Atop",    "Adjust",
      "AdjMix",      "Lerp",     "FxInit",   "FxPaint",     "FxMerge", "FxStroke",
      "FxStrokeEnd", "CopyRect", "CopyFull", "MShift",      "MDilate", "MBlur",
      "MGlow",       "MFinish",  "MBevelH",  "MBevelShade", "MStroke", "MBevelTex"};
  return names[static_cast<std::size_t>(kind)];
}

namespace plan {
namespace {

// Reuses the slot freed last before adding a new one; `counts` only grows, so its size is the
// number of slots the plan needs.
Slot allocate(PassPlan &plan) {
  Slot slot = 0;
  if (!plan.free_slots.empty()) {
    slot = plan.free_slots.back();
    plan.free_slots.pop_back();
  } else {
    slot = static_cast<Slot>(plan.counts.size());
    plan.counts.push_back(0);
  }
  plan.counts[slot] = 1;
  return slot;
}

} // namespace

void take(PassPlan &plan, Slot slot) {
  base::expects(slot < plan.counts.size(), "pass plan slot outside the use-count table");
  ++plan.counts[slot];
}

void release(PassPlan &plan, Slot slot) {
  base::expects(slot < plan.counts.size(), "pass plan slot outside the use-count table");
  if (--plan.counts[slot] == 0)
    plan.free_slots.push_back(slot);
}

Slot emit(PassPlan &plan, PlannedPass pass) {
  // The target is picked before the inputs are released, so a pass never writes to a slot it
  // reads.
  const Slot target = allocate(plan);
  pass.target = target;
  if (plan.mode == color::ColorMode::Lab)
    pass.flags |= F_LAB;
  if (plan.sample == color::SampleFormat::F32)
    pass.flags |= F_HDR;
  const auto inputs = pass.inputs;
  plan.passes.push_back(std::move(pass));
  for (const auto &input : inputs)
    if (input)
      release(plan, *input);
  return target;
}

// Consumes the caller's references on both slots and returns the slot to use from now on. A
// destination with other holders is copied to a fresh slot first, so they keep the old contents.
// The passes are appended directly because emit would pick a new target.
Slot copy_rect_into(PassPlan &plan, Slot destination, Slot source, const geom::IntRect &rect) {
  if (plan.counts.at(destination) != 1) {
    const Slot fresh = allocate(plan);
    PlannedPass copy;
    copy.kind = PassKind::CopyFull;
    copy.inputs[0] = destination;
    copy.target = fresh;
    plan.passes.push_back(std::move(copy));
    release(plan, destination);
    destination = fresh;
  }
  PlannedPass copy;
  copy.kind = PassKind::CopyRect;
  copy.inputs[0] = source;
  copy.rect = rect;
  copy.target = destination;
  plan.passes.push_back(std::move(copy));
  release(plan, source);
  return destination;
}

} // namespace plan
} // namespace gpu
