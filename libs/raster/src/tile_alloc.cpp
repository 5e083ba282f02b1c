#include "tile_alloc.hpp"

#include "base/contract.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace raster {

std::shared_ptr<Tile> Tile::try_allocate(std::size_t size) noexcept {
  // calloc hands large blocks out as fresh zero pages: a zero default costs no filling pass.
  auto *raw = static_cast<std::uint8_t *>(std::calloc(size == 0 ? 1 : size, 1));
  if (raw == nullptr)
    return nullptr;
  std::unique_ptr<std::uint8_t[], Tile::FreeBytes> data(raw);
  try {
    return std::make_shared<Tile>(std::move(data), size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

namespace detail {

void out_of_memory(std::uint64_t bytes) noexcept {
  base::contract_failure(SurfaceAllocError::out_of_memory(bytes).display());
}

bool all_zero(std::span<const std::uint8_t> bytes) noexcept {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

void fill_pixels(std::span<std::uint8_t> buffer, std::span<const std::uint8_t> pixel) noexcept {
  const std::size_t b = pixel.size();
  if (b == 0 || buffer.size() < b)
    return;
  std::memcpy(buffer.data(), pixel.data(), b);
  // Doubling copies: each pass copies what is already filled.
  std::size_t filled = b;
  while (filled < buffer.size()) {
    const std::size_t n = std::min(filled, buffer.size() - filled);
    std::memcpy(buffer.data() + filled, buffer.data(), n);
    filled += n;
  }
}

std::vector<std::uint8_t> pixel_row(std::span<const std::uint8_t> pixel) {
  std::vector<std::uint8_t> row(pixel.size() * tile_size);
  fill_pixels(row, pixel);
  return row;
}

bool tile_equals_row(const Tile &tile, std::span<const std::uint8_t> row) noexcept {
  const auto bytes = tile.bytes();
  if (row.empty())
    return true;
  for (std::size_t off = 0; off + row.size() <= bytes.size(); off += row.size())
    if (std::memcmp(bytes.data() + off, row.data(), row.size()) != 0)
      return false;
  return true;
}

std::shared_ptr<Tile> try_filled_tile(const color::PixelFormat &format,
                                      std::span<const std::uint8_t> pixel) noexcept {
  auto tile = Tile::try_allocate(tile_bytes(format));
  if (tile && !all_zero(pixel))
    fill_pixels(tile->bytes(), pixel);
  return tile;
}

std::shared_ptr<Tile> try_copy_tile(const Tile &tile) noexcept {
  auto copy = Tile::try_allocate(tile.size());
  if (copy && tile.size() > 0)
    std::memcpy(copy->bytes().data(), tile.bytes().data(), tile.size());
  return copy;
}

} // namespace detail
} // namespace raster
