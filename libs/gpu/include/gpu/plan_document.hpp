#pragma once
// Planning a document for the GPU: the layer tree walked bottom-up by clipping groups into a
// pass plan (gpu/pass_plan.hpp). Pass-through and isolated groups, masks, clipping, channel
// restrictions, Blend If, adjustment layers (with the rounding of integer documents) and
// artboards are planned here. What the kernels cannot reproduce ends planning with a reason
// that names where the work goes instead ("... (composited on the CPU)"); the caller then
// composites the document on the CPU. Pure: reads the document, never changes it. Borrowed
// surfaces in the result point into the document, which must outlive the plan.

#include "gpu/gpu_error.hpp"
#include "gpu/pass_plan.hpp"

#include "doc/document.hpp"

#include <expected>
#include <optional>
#include <span>

namespace gpu::plan {

// The whole canvas as one chunk.
[[nodiscard]] std::expected<PlanResult, GpuError> plan_document(const doc::Document &document);

// The slices's layers composited onto `backdrop`, bottom to top.
[[nodiscard]] std::expected<Slot, GpuError>
plan_stack(PassPlan &plan, std::span<const doc::Layer> layers, Slot backdrop);
// The same recording prefix marks, the slice's first layer being top-level layer `marks_from`.
[[nodiscard]] std::expected<Slot, GpuError> plan_stack(PassPlan &plan,
                                                       std::span<const doc::Layer> layers,
                                                       Slot backdrop,
                                                       std::optional<std::uint64_t> marks_from);

} // namespace gpu::plan
