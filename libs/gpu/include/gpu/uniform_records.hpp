#pragma once
// The two uniform records every pass reads and the per-tile buffer that holds them: a 16-byte
// Chunk record (document origin and size of the target) and a 176-byte Op record (what the pass
// computes), each in a 256-byte slot, chunk records first, then one Op record per step. The byte
// layout is std140-compatible and matches the kernels' uniform blocks field for field.

#include "gpu/gpu_error.hpp"
#include "gpu/pass_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace gpu {

inline constexpr std::size_t kUniformSlot = 256;
inline constexpr std::size_t kChunkRecordSize = 16;
inline constexpr std::size_t kOpRecordSize = 176;

// Where a step's uploaded layer and mask pixels lie in document pixels; empty when not uploaded.
struct StepTextures {
  geom::IntRect layer;
  geom::IntRect mask;
  geom::IntRect map; // the effect region of the map the step reads
};

void write_chunk_record(std::span<std::byte> out, const geom::IntRect &chunk);
// The step's Op record with the F_TEX / F_MASK / F_MASK_TEX / F_GRADIENT bits its sources imply.
void write_op_record(std::span<std::byte> out, const PlannedPass &pass, const StepTextures &tex);

// The host copy of one tile's uniform buffer.
[[nodiscard]] std::vector<std::byte> tile_uniforms(std::span<const geom::IntRect> chunks,
                                                   std::span<const PlannedPass> passes,
                                                   std::span<const StepTextures> textures);

// Byte offsets of chunk i's record and step j's record.
[[nodiscard]] constexpr std::uint32_t chunk_offset(std::size_t i) noexcept {
  return static_cast<std::uint32_t>(i * kUniformSlot);
}
[[nodiscard]] constexpr std::uint32_t op_offset(std::size_t chunks, std::size_t j) noexcept {
  return static_cast<std::uint32_t>((chunks + j) * kUniformSlot);
}

// Chunks of side `chunk_size` a tile touches in x and y (0 for an empty tile).
struct ChunkCount {
  std::int64_t chunks_x = 0;
  std::int64_t chunks_y = 0;
};
[[nodiscard]] ChunkCount count_chunks(const geom::IntRect &tile, std::uint32_t chunk_size) noexcept;

// The limit check made for every tile before any GPU work is recorded.
[[nodiscard]] std::expected<std::uint64_t, GpuError>
check_uniform_limits(const geom::IntRect &tile, std::uint32_t chunk_size, std::uint64_t step_count,
                     std::uint64_t max_buffer_size);

} // namespace gpu
