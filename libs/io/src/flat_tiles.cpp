/*
 * Builds a layer's tiles directly from the rows of a flat image whose samples need no conversion,
 * at most an added opaque alpha. writes_tiles_directly has to agree first, because
 * write_image_tiles reads the buffer by computed offsets without checking its size. The tiles are
 * built in parallel into a vector with one slot each and move into the surface only when all of
 * them exist, so a cancelled or failed run leaves the surface as it was.
 */
#include "flat_tiles.hpp"

#include "base/parallel.hpp"
#include "raster/tile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace io::detail {
namespace {

using Opaque = std::array<std::uint8_t, 4>;

// The bytes of a fully opaque alpha sample, as the sample conversion writes them.
Opaque opaque_sample(codecs::SampleType type) noexcept {
  // Low byte first: 1.0 is 0x3C00 as a half float and 0x3F800000 as a float. Unused bytes stay
  // zero.
  switch (type) {
  case codecs::SampleType::U8:
    return {0xFF, 0, 0, 0};
  case codecs::SampleType::U16:
    return {0xFF, 0xFF, 0, 0};
  case codecs::SampleType::F16:
    return {0x00, 0x3C, 0, 0};
  case codecs::SampleType::F32:
    return {0x00, 0x00, 0x80, 0x3F};
  }
  return {};
}

// `n` pixels of `In` bytes each copied with `Alpha` opaque bytes after each; fixed lengths, so
// each pixel is a few moves.
template <std::size_t In, std::size_t Alpha>
void add_alpha_row(const std::uint8_t *s, std::uint8_t *d, std::size_t n,
                   const Opaque &opaque) noexcept {
  for (std::size_t i = 0; i < n; ++i, s += In, d += In + Alpha) {
    std::memcpy(d, s, In);
    std::memcpy(d + In, opaque.data(), Alpha);
  }
}

// 8-bit RGB: four bytes read and the fourth overwritten by the alpha, one store per pixel. The
// last pixel is copied on its own, so no read passes the row's end.
template <>
void add_alpha_row<3, 1>(const std::uint8_t *s, std::uint8_t *d, std::size_t n,
                         const Opaque &opaque) noexcept {
  // The last pixel is copied without a test below, so an empty row has to leave here.
  if (n == 0)
    return;
  std::uint32_t alpha = 0;
  std::memcpy(reinterpret_cast<std::uint8_t *>(&alpha) + 3, opaque.data(), 1);
  for (std::size_t i = 0; i + 1 < n; ++i, s += 3, d += 4) {
    std::uint32_t v = 0;
    std::memcpy(&v, s, 4);
    // On a little-endian machine the fourth byte read is the top one: bytes 10 20 30 40 (hex) load
    // as 0x40302010, become 0xFF302010 and are stored as 10 20 30 FF.
    v = (v & 0x00FFFFFFu) | alpha;
    std::memcpy(d, &v, 4);
  }
  std::memcpy(d, s, 3);
  d[3] = opaque[0];
}

// The same copy with lengths known only at run time, for sizes without a fixed version, such as
// four 8-bit colour samples plus alpha.
void add_alpha_any(const std::uint8_t *s, std::uint8_t *d, std::size_t n, std::size_t in,
                   std::size_t alpha, const Opaque &opaque) noexcept {
  for (std::size_t i = 0; i < n; ++i, s += in, d += in + alpha) {
    std::memcpy(d, s, in);
    std::memcpy(d + in, opaque.data(), alpha);
  }
}

struct RowCopy {
  std::size_t in = 0;    // source bytes per pixel
  std::size_t alpha = 0; // opaque bytes added per pixel, 0 for a plain copy
  Opaque opaque{};

  void operator()(const std::uint8_t *s, std::uint8_t *d, std::size_t n) const noexcept {
    // Source and target pixels are equal here, so the row goes over in one copy.
    if (alpha == 0) {
      std::memcpy(d, s, n * in);
      return;
    }
    // Turns the run-time sizes into template constants. The pairs below are one or three colour
    // samples of 1, 2 or 4 bytes, each with an alpha of the same sample size.
    const auto is = [&](std::size_t i, std::size_t a) { return in == i && alpha == a; };
    if (is(3, 1))
      add_alpha_row<3, 1>(s, d, n, opaque);
    else if (is(1, 1))
      add_alpha_row<1, 1>(s, d, n, opaque);
    else if (is(6, 2))
      add_alpha_row<6, 2>(s, d, n, opaque);
    else if (is(2, 2))
      add_alpha_row<2, 2>(s, d, n, opaque);
    else if (is(12, 4))
      add_alpha_row<12, 4>(s, d, n, opaque);
    else if (is(4, 4))
      add_alpha_row<4, 4>(s, d, n, opaque);
    else
      add_alpha_any(s, d, n, in, alpha, opaque);
  }
};

struct TileGrid {
  std::uint32_t width = 0, height = 0;
  std::uint32_t across = 0, down = 0;
  // Widened before the multiplication, so the product does not wrap at 32 bits.
  std::size_t count() const noexcept { return std::size_t{across} * down; }
};

TileGrid grid_of(const codecs::FlatImage &image) noexcept {
  const auto tiles = [](std::uint32_t pixels) {
    // Rounded up, with the sum in 64 bits so that a width near the 32-bit limit cannot wrap: 600
    // pixels give 855 / 256 = 3 tiles.
    return static_cast<std::uint32_t>((std::uint64_t{pixels} + raster::tile_size - 1) /
                                      raster::tile_size);
  };
  return {image.width, image.height, tiles(image.width), tiles(image.height)};
}

// Tile `index` (row-major in the grid) filled from the image's rows; null when it cannot be had.
raster::TilePtr build_tile(const codecs::FlatImage &image, const TileGrid &grid, std::size_t index,
                           std::size_t out_px, const RowCopy &copy) {
  auto tile = raster::Tile::try_allocate(raster::kTilePixels * out_px);
  if (!tile)
    return nullptr;
  const auto size = static_cast<std::size_t>(raster::tile_size);
  // With 3 tiles across, index 5 is column 2 of row 1, so x0 is 512 and y0 is 256; an image 600
  // wide leaves that tile 88 columns.
  const std::size_t x0 = (index % grid.across) * size, y0 = (index / grid.across) * size;
  const std::size_t columns = std::min(size, grid.width - x0);
  const std::size_t rows = std::min(size, grid.height - y0);
  const std::size_t in = copy.in, stride = std::size_t{grid.width} * in;
  const std::uint8_t *source = image.samples.data() + y0 * stride + x0 * in;
  std::uint8_t *target = tile->bytes().data();
  // Target rows lie a full tile width apart even when an edge tile receives fewer columns.
  for (std::size_t r = 0; r < rows; ++r)
    copy(source + r * stride, target + r * size * out_px, columns);
  return tile;
}

} // namespace

bool writes_tiles_directly(const codecs::FlatImage &image, codecs::ChannelLayout layout,
                           codecs::SampleType sample, const raster::Surface &surface) noexcept {
  if (image.sample_type != sample)
    return false;
  const bool same = image.layout == layout;
  const bool adds_alpha =
      !codecs::has_alpha(image.layout) && codecs::with_alpha(image.layout) == layout;
  if (!same && !adds_alpha)
    return false;
  const std::size_t in = image.bytes_per_pixel();
  const std::size_t alpha = same ? 0 : static_cast<std::size_t>(codecs::bytes_per_sample(sample));
  std::uint64_t expected = 0;
  // The sample count must match exactly, since the tile copy trusts the dimensions: 600 x 400 in
  // 8-bit RGB needs 720000 bytes. The surface must be empty because emplace does not replace a
  // tile already stored under a key.
  return in > 0 && surface.format.bytes_per_pixel() == in + alpha && surface.tiles.empty() &&
         !__builtin_mul_overflow(std::uint64_t{image.width} * image.height, std::uint64_t{in},
                                 &expected) &&
         expected == image.samples.size();
}

std::expected<void, IoError> write_image_tiles(const codecs::FlatImage &image,
                                               raster::Surface &surface,
                                               const ProgressToken &token) {
  const std::size_t out_px = surface.format.bytes_per_pixel();
  const std::size_t in = image.bytes_per_pixel();
  // The difference is the alpha to add: 4 - 3 = 1 for 8-bit RGB, 0 when the layouts are equal.
  const RowCopy copy{in, out_px - in, opaque_sample(image.sample_type)};
  const TileGrid grid = grid_of(image);
  std::vector<raster::TilePtr> tiles(grid.count());
  std::atomic<std::size_t> done{0};
  const bool finished = base::parallel_bands(
      0, static_cast<std::int64_t>(tiles.size()), 1,
      [&](std::int64_t first, std::int64_t last) {
        // Each band fills only its own slots, so the vector needs no lock. A failed tile stays
        // null and the loop goes on.
        for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i)
          tiles[i] = build_tile(image, grid, i, out_px, copy);
        done += static_cast<std::size_t>(last - first);
        token.report(static_cast<float>(done.load()) / static_cast<float>(tiles.size()));
      },
      token.cancel);
  // Tested before the null slots: a cancelled run leaves tiles unbuilt, which would otherwise be
  // reported as a failed allocation.
  if (!finished)
    return std::unexpected(IoError::cancelled());
  if (std::any_of(tiles.begin(), tiles.end(), [](const auto &tile) { return !tile; }))
    return std::unexpected(
        IoError::codec(fmt::format("cannot allocate the {} tiles of a {} x {} layer", tiles.size(),
                                   image.width, image.height)));
  // The index is split into column and row as in build_tile, so each tile gets the key of the
  // place it was read from.
  for (std::size_t i = 0; i < tiles.size(); ++i)
    surface.tiles.emplace(raster::TileKey{static_cast<std::int32_t>(i % grid.across),
                                          static_cast<std::int32_t>(i / grid.across)},
                          std::move(tiles[i]));
  return {};
}

} // namespace io::detail
