#pragma once
// Lookup tables as textures: rows of kLutWidth floats, one texture row per table row, which the
// kernels read as `lut_tex`.

#include "gpu/backend.hpp"
#include "gpu/pass_plan.hpp"

#include <expected>
#include <span>

namespace gpu {

// `rows` rows of kLutWidth texels from `values`, row by row; values missing at the end are 0.
[[nodiscard]] std::expected<TextureId, GpuError>
upload_lut(Backend &backend, std::span<const float> values, std::int32_t rows);

} // namespace gpu
