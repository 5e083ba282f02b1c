#pragma once
// Running one effect's map program on the device: which steps must run over which pixels for
// an update rectangle (each final map over the update grown by its reach, each earlier step over
// what later steps read of it), which pooled scratch texture each intermediate result borrows
// (results never live at the same time share one), and one kernel pass per step, recorded in
// step order so that a step's output is complete before a later step reads it.

#include "gpu/backend.hpp"
#include "gpu/effect_fields.hpp"
#include "gpu/effect_program.hpp"
#include "gpu/scratch_pool.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace gpu::fx {

struct MapCounters {
  std::uint64_t shape_updates = 0;
  std::uint64_t map_renders = 0;
  std::uint64_t pixels = 0;
  std::uint64_t uploaded_bytes = 0;
  std::uint64_t passes = 0;
};

// What the runs borrow from the compositor.
struct MapServices {
  Backend &backend;
  std::function<std::optional<PipelineId>(PassKind, TextureFormat)> pipeline;
  ScratchPool &scratch;
  std::function<TextureId(const doc::Pattern &)> pattern_texture;
  std::uint64_t compose = 0;
  std::uint64_t pass = 0;
};

// What a run reads of the layer's cache entry.
struct MapInputs {
  geom::IntRect region;
  TextureId shape = 0;
  const FieldTable *fields = nullptr;
};

// The reach of each step with the radii the entry's fields were computed with.
[[nodiscard]] std::vector<std::int32_t> entry_step_reaches(const PreparedEffect &program,
                                                           const FieldTable &fields);

// The rectangle each step must produce for an update of `update`.
[[nodiscard]] std::vector<geom::IntRect> needed_rects(const PreparedEffect &program,
                                                      std::span<const std::int32_t> reaches,
                                                      const geom::IntRect &update,
                                                      const geom::IntRect &region);

// The scratch number of each step that writes a temporary (none for map-slot steps), and how
// many numbers were handed out.
struct TemporaryPlan {
  std::vector<std::optional<std::size_t>> number;
  std::size_t count = 0;
};
[[nodiscard]] TemporaryPlan plan_temporaries(const PreparedEffect &program);

// The texture step `step` reads for one input: the layer's shape, a field by its code, or the
// result of an earlier step (`targets` holds each step's output); 0 for anything else.
[[nodiscard]] TextureId resolve_map_input(const MapInputs &inputs,
                                          std::span<const TextureId> targets, std::size_t step,
                                          const MapSource &src);

// Records the passes that bring `slots` (one R16F texture per map slot, 0 for unwritten ones)
// up to date over `update`.
[[nodiscard]] std::expected<void, GpuError>
run_effect_maps(MapServices &services, const MapInputs &inputs, std::span<const TextureId> slots,
                const PreparedEffect &program, const geom::IntRect &update, MapCounters &counters);

} // namespace gpu::fx
