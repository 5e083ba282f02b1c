#pragma once
// The CPU fields of a layer's effect maps: distance fields and other transforms of the layer
// shape that the map kernels read. Which codes a layer needs comes from its map programs; only
// the part a change of the shape can reach is recomputed (the dirty rectangle grown by the
// field's reach), in row bands on the worker pool where the code allows, and written into the
// layer's field textures. A field keeps the largest radius it was computed with while it lives.

#include "gpu/backend.hpp"
#include "gpu/effect_reach.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gpu::fx {

struct FieldTexture {
  std::int32_t radius = 0;
  TextureId texture = 0;
};
using FieldTable = std::map<std::uint8_t, FieldTexture>;

struct FieldJob {
  geom::IntRect rect;
  std::uint8_t code = 0;
  std::int32_t radius = 0;
  friend bool operator==(const FieldJob &, const FieldJob &) = default;
};

// The context a field needs around its pixels, and how far a shape change moves its values.
[[nodiscard]] std::int32_t field_margin(std::uint8_t code, std::int32_t radius) noexcept;
[[nodiscard]] std::int32_t field_reach(std::uint8_t code, std::int32_t radius) noexcept;

// One job per required code that is missing, too small or touched by the dirty rectangle.
[[nodiscard]] std::vector<FieldJob> field_jobs(const FieldRadii &required, const FieldTable &table,
                                               const geom::IntRect &dirty,
                                               const geom::IntRect &region);

// "bevel fields of `{}` out of step: ..." when the inside and outside distance jobs differ.
[[nodiscard]] std::optional<std::string> distance_pair_mismatch(std::string_view layer,
                                                                std::span<const FieldJob> jobs);

// The values of a job over its rectangle from the shape plane over `region`; code 3 gives two
// fields, code 3 first and then code 2.
[[nodiscard]] std::vector<std::pair<std::uint8_t, std::vector<float>>>
compute_field(const FieldJob &job, std::span<const float> shape, const geom::IntRect &region);

// The debug form of a rectangle and of an optional job, as the messages print them.
[[nodiscard]] std::string rect_text(const geom::IntRect &r);

// The LUMIVANDRE_FX_TRACE line of one update: the layer, the dirty rectangle and the time from
// the shape update to the last field upload, in milliseconds with two decimals.
[[nodiscard]] std::string fields_trace_line(std::string_view layer, const geom::IntRect &dirty,
                                            double milliseconds);

struct FieldCounters {
  std::uint64_t pixels = 0;
  std::uint64_t uploaded_bytes = 0;
};

// Trims the table to the required codes, computes the jobs and writes them into the field
// textures ("vm_fx_field", R32F over the region). Fails, before computing anything, with the
// out-of-step message.
[[nodiscard]] std::expected<void, GpuError>
update_fields(Backend &backend, FieldTable &table, std::span<const PreparedEffect> programs,
              std::span<const float> shape, const geom::IntRect &region, const geom::IntRect &dirty,
              std::string_view layer_name, FieldCounters &counters);

} // namespace gpu::fx
