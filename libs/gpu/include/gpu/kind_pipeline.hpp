#pragma once
// The pipeline of one step kind for one target format: the kernel of the kind's entry point,
// compiled for that format. Every pipeline the compositor holds is made here.

#include "gpu/backend.hpp"
#include "gpu/pass_kind.hpp"

#include <expected>
#include <optional>

namespace gpu {

// None for the kinds that run no kernel (Clear, CopyRect, CopyFull), without touching the
// device. With `selector` the pipeline serves that one blend mode or adjustment code only.
[[nodiscard]] std::optional<std::expected<PipelineId, GpuError>>
kind_pipeline(Backend &backend, PassKind kind, TextureFormat format,
              std::optional<int> selector = std::nullopt);

} // namespace gpu
