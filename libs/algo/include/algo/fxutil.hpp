#pragma once
// Building blocks shared by filter kinds, on 32-bit float samples interleaved per pixel (the
// layout of FloatImage data, alpha last, colour straight unless an operation says otherwise).
//
// Box passes average 2r + 1 consecutive samples of one channel with equal weights and keep
// running sums, so their cost does not grow with the radius. Channel counts of 0 are a caller
// error. Only box_blur_rows_chunk runs on the worker pool; everything else runs on the calling
// thread and touches only its arguments.

#include "algo/float_image.hpp"
#include "base/cancel.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// Multiplies the colour of every whole pixel by its last sample; nothing without the flag.
void premultiply_pixels(std::span<float> samples, std::size_t channels, bool premultiply) noexcept;
// Divides the colour by alpha where alpha > 1e-7, sets it to 0 elsewhere; alpha is kept.
void unpremultiply_pixel(std::span<float> pixel, bool has_alpha) noexcept;

// Horizontal box mean of every whole row, edges repeated; sums in 64-bit floats.
void box_blur_rows(std::span<float> samples, std::size_t width, std::size_t channels,
                   std::size_t radius, std::vector<float> &scratch);
// The same down every column.
void box_blur_columns(std::span<float> samples, std::size_t width, std::size_t height,
                      std::size_t channels, std::size_t radius, std::vector<float> &scratch);
// One box pass from a row carrying its margin (output pixels + 2r input pixels) into output;
// running sums in 32-bit floats.
void box_blur_padded_row(std::span<const float> padded, std::span<float> output,
                         std::size_t channels, std::size_t radius, std::vector<float> &scratch);

// Fills `row` with the pixels x0 .. x1 - 1 of the one-row rect {x0, y, x1, y + 1}. Called from
// several threads at once.
using RowSource = std::function<void(const geom::IntRect &row, std::vector<float> &pixels)>;

// The row source over an image; the run must lie inside the image's rect.
void float_image_row_source(const FloatImage &image, const geom::IntRect &row,
                            std::vector<float> &pixels);

struct RowChunkJob {
  std::span<float> output; // rows of `width` pixels, first_row first
  std::size_t width = 0;
  std::size_t channels = 0;
  std::int32_t first_row = 0; // source row of output row 0
  RowSource source;
  std::int32_t extent_x0 = 0, extent_x1 = 0; // the columns read, clipped to the source
  bool premultiply = false;
  std::size_t left_margin = 0, right_margin = 0; // copies of the edge pixels beyond the extent
  std::vector<std::size_t> radii;                // box passes, applied in order
};

// Fills the output rows on the worker pool in chunks of 8 rows: each row is read, premultiplied
// on request, padded with its edge pixels and run through the box passes. A row that finds the
// cancel check set leaves the rest of its chunk unwritten.
void box_blur_rows_chunk(const RowChunkJob &job, const base::CancelCheck &cancel);

// The pixel's first n samples into out, or zeros outside the image.
void float_image_pixel(const FloatImage &image, std::int32_t x, std::int32_t y,
                       std::span<float> out) noexcept;

struct KernelTap {
  double weight = 0;
  std::int32_t dx = 0, dy = 0;
};

// The kernel's weighted sum at (x, y) with colour premultiplied by alpha while summing. None
// when cancelled (asked every 64 taps), for channel counts outside 1..5, for an image rect beyond
// +-16384 or data that does not match the rect, or when a tap position overflows.
std::optional<std::vector<float>> sparse_kernel_sample(const FloatImage &image, std::int32_t x,
                                                       std::int32_t y,
                                                       std::span<const KernelTap> taps,
                                                       const base::CancelCheck &cancel);

} // namespace algo
