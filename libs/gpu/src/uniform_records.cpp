/*
 * Lays out the uniform buffer of a tile and works out whether it fits the device. tile_uniforms
 * gives each record a slot of kUniformSlot bytes, chunks first and passes after them, with zeros
 * in between. Fields sit at fixed byte offsets, so a changed offset must be matched by whatever
 * reads the buffer. check_uniform_limits finds the slot count without allocating.
 */
#include "gpu/uniform_records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace gpu {
namespace {

template <class T> void put(std::span<std::byte> out, std::size_t offset, T value) {
  static_assert(sizeof(T) == 4);
  std::memcpy(out.data() + offset, &value, 4);
}

// Stored as x, y, width, height: 256,0 to 512,256 becomes 256, 0, 256, 256. An empty rectangle
// becomes four zeros.
void put_rect(std::span<std::byte> out, std::size_t offset, const geom::IntRect &r) {
  const bool empty = r.empty();
  put(out, offset, empty ? 0 : r.x0);
  put(out, offset + 4, empty ? 0 : r.y0);
  put(out, offset + 8, empty ? 0 : r.x1 - r.x0);
  put(out, offset + 12, empty ? 0 : r.y1 - r.y0);
}

void put_vec(std::span<std::byte> out, std::size_t offset, const Vec4 &v) {
  for (std::size_t i = 0; i < 4; ++i)
    put(out, offset + 4 * i, v[i]);
}

// Rounds towards minus infinity for b > 0, where plain division would put -1 / 256 at 0: here -((1
// + 255) / 256) = -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

void write_chunk_record(std::span<std::byte> out, const geom::IntRect &chunk) {
  put(out, 0, chunk.x0);
  put(out, 4, chunk.y0);
  put(out, 8, std::max(chunk.x1 - chunk.x0, 0));
  put(out, 12, std::max(chunk.y1 - chunk.y0, 0));
}

// out must hold at least 176 bytes, the end of p4 at 160 + 16.
void write_op_record(std::span<std::byte> out, const PlannedPass &pass, const StepTextures &tex) {
  std::uint32_t flags = pass.flags;
  if (!tex.layer.empty())
    flags |= F_TEX;
  // A mask without a texture rectangle sets F_MASK alone; its density and default_value are still
  // recorded.
  if (pass.mask) {
    flags |= F_MASK;
    if (!tex.mask.empty())
      flags |= F_MASK_TEX;
  }
  if (pass.gradient)
    flags |= F_GRADIENT;
  put(out, 0, static_cast<std::int32_t>(pass.mode));
  put(out, 4, static_cast<std::int32_t>(pass.op_kind));
  put(out, 8, flags);
  put(out, 12, std::uint32_t{0});
  put(out, 16, pass.opacity);
  put(out, 20, pass.mask ? pass.mask->density : 0.0f);
  put(out, 24, pass.mask ? pass.mask->default_value : 1.0f);
  put(out, 28, pass.kind == PassKind::Blend ? pass.fill : 1.0f);
  put_rect(out, 32, tex.layer);
  put_rect(out, 48, tex.mask);
  put_vec(out, 64, pass.color);
  for (std::size_t i = 0; i < 4; ++i)
    put_vec(out, 80 + 16 * i, pass.p[i]);
  put_rect(out, 144, tex.map);
  put_vec(out, 160, pass.p4);
}

// textures[j] belongs to passes[j], so textures needs at least as many entries.
std::vector<std::byte> tile_uniforms(std::span<const geom::IntRect> chunks,
                                     std::span<const PlannedPass> passes,
                                     std::span<const StepTextures> textures) {
  std::vector<std::byte> bytes((chunks.size() + passes.size()) * kUniformSlot, std::byte{0});
  for (std::size_t i = 0; i < chunks.size(); ++i)
    write_chunk_record(std::span(bytes).subspan(chunk_offset(i), kChunkRecordSize), chunks[i]);
  for (std::size_t j = 0; j < passes.size(); ++j)
    write_op_record(std::span(bytes).subspan(op_offset(chunks.size(), j), kOpRecordSize), passes[j],
                    textures[j]);
  return bytes;
}

// Counts cells of a grid anchored at 0, not at the tile's corner: x 100 to 300 with size 256
// touches cells 0 and 1, so 299 / 256 - 100 / 256 + 1 = 2.
ChunkCount count_chunks(const geom::IntRect &tile, std::uint32_t chunk_size) noexcept {
  if (tile.empty())
    return {};
  const std::int64_t c = chunk_size == 0 ? 1 : chunk_size;
  return {floor_div(tile.x1 - 1, c) - floor_div(tile.x0, c) + 1,
          floor_div(tile.y1 - 1, c) - floor_div(tile.y0, c) + 1};
}

std::expected<std::uint64_t, GpuError> check_uniform_limits(const geom::IntRect &tile,
                                                            std::uint32_t chunk_size,
                                                            std::uint64_t step_count,
                                                            std::uint64_t max_buffer_size) {
  const ChunkCount n = count_chunks(tile, chunk_size);
  std::uint64_t chunks = 0;
  // Tested before the casts, which would turn a negative count into a huge one.
  if (n.chunks_x < 0 || n.chunks_y < 0 ||
      __builtin_mul_overflow(static_cast<std::uint64_t>(n.chunks_x),
                             static_cast<std::uint64_t>(n.chunks_y), &chunks))
    return std::unexpected(GpuError{"GPU compositor chunk count is too large"});
  std::uint64_t slots = 0;
  // Below 2^56 slots, the products with kUniformSlot stay within 64 bits for slots of up to 256
  // bytes.
  if (__builtin_add_overflow(chunks, step_count, &slots) || slots >= (std::uint64_t{1} << 56))
    return std::unexpected(GpuError{"GPU compositor uniform buffer is too large"});
  if (slots * kUniformSlot > max_buffer_size)
    return std::unexpected(
        GpuError{fmt::format("GPU compositor uniform buffer requires {} bytes; device limit is {}",
                             slots * kUniformSlot, max_buffer_size)});
  if (slots > 16'777'216)
    return std::unexpected(GpuError{"GPU compositor uniform offsets exceed u32"});
  return slots;
}

} // namespace gpu
