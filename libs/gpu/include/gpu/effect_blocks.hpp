#pragma once
// Building blocks of the effect-map renderer: the trace switch, cropping a map, running a CPU
// map operation on one chunk grown by its margin, how far each effect step must look beyond a
// region, and making and filling map textures. Maps are single-channel row-major floats over a
// rectangle.

#include "gpu/backend.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace gpu {

// LUMIVANDRE_FX_TRACE present in the environment (any value), read once per process.
[[nodiscard]] bool fx_trace_enabled();

// The values of `inner` (which lies inside `outer`) from a map over `outer`.
[[nodiscard]] std::vector<float> crop_map(std::span<const float> data, const geom::IntRect &outer,
                                          const geom::IntRect &inner);

// A CPU map operation: the map and its width and height in, the operated map (same size) out.
using MapOperation =
    std::function<std::vector<float>(std::span<const float>, std::int32_t, std::int32_t)>;

// The operation run on `chunk` grown by `margin` and clipped to `bounds`, cut back to the chunk;
// empty when nothing of the grown chunk lies in the bounds.
[[nodiscard]] std::vector<float> map_op_chunk(std::int32_t margin, const geom::IntRect &bounds,
                                              std::span<const float> data,
                                              const MapOperation &operation,
                                              const geom::IntRect &chunk);

// The CPU map operation of field `code` (a compose::DistanceFieldKind, 0 to 9) with its
// parameter, the field's radius.
[[nodiscard]] MapOperation effect_map_operation(std::uint8_t code, float parameter);

// map_op_chunk with the map operation of `code`.
[[nodiscard]] std::vector<float> map_op_chunk(std::int32_t margin, const geom::IntRect &bounds,
                                              std::span<const float> data, std::uint8_t code,
                                              float parameter, const geom::IntRect &chunk);

struct EffectInput {
  std::uint8_t kind = 255; // 0 base map, 1 source map, 2 an earlier step, else none
  std::uint8_t source = 0;
  std::uint64_t index = 0;
};

struct EffectStep {
  std::array<EffectInput, 3> inputs{};
  std::int32_t reach = 0;
};

// For each source code the largest reach any effect asks of it, at least 0.
[[nodiscard]] std::map<std::uint8_t, std::int32_t>
max_reach_by_source(std::span<const std::vector<std::pair<std::uint8_t, std::int32_t>>> effects);

// How far each step must look beyond the region: its inputs' reaches (a source's own plus 9 for
// sources 2 and 3, plus 3 for the others) at their largest, plus its own.
[[nodiscard]] std::vector<std::int32_t>
step_reaches(std::span<const EffectStep> steps,
             const std::map<std::uint8_t, std::int32_t> &source_reach);

// A map texture over `region` (1 x 1 when empty).
[[nodiscard]] std::expected<TextureId, GpuError> create_map_texture(Backend &backend,
                                                                    std::string_view label,
                                                                    const geom::IntRect &region,
                                                                    TextureFormat format);
// `values` over `region` written into a texture whose texel (0, 0) is document `origin`.
void write_map_region(Backend &backend, TextureId texture, std::int32_t origin_x,
                      std::int32_t origin_y, const geom::IntRect &region,
                      std::span<const float> values);

} // namespace gpu
