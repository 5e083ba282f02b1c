#pragma once
// Small steps the planner shares: a plain Normal blend of one slot over another, the check that
// refuses gradients whose stops the 4096-entry lookup rows cannot keep apart, and the first reason
// a document goes to the CPU.

#include "gpu/pass_plan.hpp"

#include "doc/document.hpp"
#include "doc/gradient.hpp"

#include <optional>
#include <span>
#include <string>

namespace gpu {
class GpuCompositor;
}

namespace gpu::plan {

// `source` over `backdrop` in Normal mode at `opacity` (both inputs released).
Slot push_normal_blend(PassPlan &plan, Slot source, Slot backdrop, float opacity);

// "coincident gradient stops (composited on the CPU)" when two positions, sorted in the IEEE
// total order, lie less than 1/4095 apart.
[[nodiscard]] std::optional<std::string> check_stop_spacing(std::span<const float> positions);
[[nodiscard]] std::optional<std::string> check_color_stops(std::span<const doc::ColorStop> stops);
[[nodiscard]] std::optional<std::string>
check_opacity_stops(std::span<const doc::OpacityStop> stops);

// Why the document cannot be composited on the GPU, or none.
[[nodiscard]] std::optional<std::string> first_cpu_reason(const doc::Document &document);
// The same, then whether the compositor can build the plan's layer effects.
[[nodiscard]] std::optional<std::string> first_cpu_reason(const GpuCompositor &compositor,
                                                          const doc::Document &document);

} // namespace gpu::plan
