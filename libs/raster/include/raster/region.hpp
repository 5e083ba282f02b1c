#pragma once
// Region and pixel access of a Surface.
//
// Float region buffers hold W x H x N floats (N = samples per pixel), row y0 first, pixels left
// to right, samples of a pixel together; pixel (x, y) starts at ((y - y0) * W + (x - x0)) * N.
// U8 and U16 samples read as code / 255 and code / 65535, F32 as stored; writes encode with the
// clamping and rounding of pixel/sample_encoding.hpp. Byte region buffers hold W x H x B bytes
// (B = bytes per pixel) in the same order, each pixel stored exactly as in a tile.
//
// Reads create nothing and give the default pixel where no tile is stored. Writes make every
// tile of the rectangle's tile range present and private (missing tiles are created from the
// default pixel, shared ones copied); they never compare values or prune. Any int32 rectangle is
// valid; an empty one reads and writes nothing. A buffer of the wrong length is a caller error
// that stops the program, except in the `try_` forms, which report SurfaceAllocError.

#include "raster/surface.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace raster {

// W x H x N, or none when the product overflows 64 bits.
[[nodiscard]] std::optional<std::uint64_t> region_sample_count(const Surface &surface,
                                                               const geom::IntRect &rect) noexcept;

std::vector<float> read_rect_f32(const Surface &surface, const geom::IntRect &rect);
// Writes into `out` laid out as W x H x N floats. Row segments that would run past the end of
// `out` are skipped. Where no tile is stored and the default pixel is all zero bytes nothing is
// written: `out` must already hold zeros there.
void read_rect_f32_into(const Surface &surface, const geom::IntRect &rect, std::span<float> out);
// Resizes `buffer` to W x H x N zeros (keeping its allocation) and reads into it.
void read_rect_f32_reuse(const Surface &surface, const geom::IntRect &rect,
                         std::vector<float> &buffer);
[[nodiscard]] std::expected<std::vector<float>, SurfaceAllocError>
try_read_rect_f32(const Surface &surface, const geom::IntRect &rect);
// Writes the first min(values.size(), N) samples of pixel (x, y).
void read_pixel_f32(const Surface &surface, std::int32_t x, std::int32_t y,
                    std::span<float> values);

std::vector<std::uint8_t> read_rect_bytes(const Surface &surface, const geom::IntRect &rect);

// `data` must hold exactly W x H x N floats.
void write_rect_f32(Surface &surface, const geom::IntRect &rect, std::span<const float> data);
// TooLarge for a wrong length (nothing written); OutOfMemory at the first tile that cannot be
// allocated, with the earlier tiles written.
[[nodiscard]] std::expected<void, SurfaceAllocError>
try_write_rect_f32(Surface &surface, const geom::IntRect &rect, std::span<const float> data);
// Same result as write_rect_f32, with the tiles written on the worker pool.
void write_rect_f32_parallel(Surface &surface, const geom::IntRect &rect,
                             std::span<const float> data);
// Encodes the first min(values.size(), N) values; the pixel's other samples keep their values.
void write_pixel_f32(Surface &surface, std::int32_t x, std::int32_t y,
                     std::span<const float> values);
// Sets every pixel of the rectangle to the first N values (at least N required). Fully covered
// tiles share one solid tile.
void fill_rect(Surface &surface, const geom::IntRect &rect, std::span<const float> values);

// `bytes` must hold exactly W x H x B bytes; they are copied unchanged.
void write_rect_interleaved(Surface &surface, const geom::IntRect &rect,
                            std::span<const std::uint8_t> bytes);
Surface surface_from_interleaved(const color::PixelFormat &format, const geom::IntRect &rect,
                                 std::span<const std::uint8_t> bytes);

} // namespace raster
