/*
 * Box blurs on interleaved float rows, with helpers for alpha and for sampling a sparse kernel.
 * box_blur_rows and box_blur_columns work in place and clamp at the edges. box_blur_rows_chunk
 * instead fetches rows from a source in parallel chunks, premultiplies and pads them, and runs one
 * box pass per radius, each of which uses up part of the padding. Its output stays premultiplied,
 * so dividing by alpha is a separate step.
 */
#include "algo/fxutil.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace algo {
namespace {

// Alpha at or below this counts as fully transparent, which avoids dividing by almost nothing.
constexpr float kAlphaFloor = 1e-7f;
// Unit of parallel work; the buffers are shared by the rows of a chunk, and cancellation is still
// checked for each row.
constexpr std::int64_t kRowsPerChunk = 8;

// The running window of a padded-row pass for a channel count fixed at compile time; the
// loops over channels unroll so that the sums stay in registers.
template <std::size_t C>
void padded_pass_fixed(const float *__restrict in, std::size_t in_pixels, float *__restrict out,
                       std::size_t n, std::size_t r) noexcept {
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  float sum[C] = {};
  // Output x averages inputs x to x + 2r, so the padding takes the place of edge handling. With r
  // = 1 the inputs 1, 2, 3, 4 give 2 and 3. If the input is shorter than one window, the missing
  // pixels count as zero.
  const std::size_t first = std::min(2 * r + 1, in_pixels);
  for (std::size_t i = 0; i < first; ++i) {
#pragma GCC unroll 8
    for (std::size_t c = 0; c < C; ++c)
      sum[c] += in[i * C + c];
  }
  // Outputs whose entering pixel exists, then the tail where the window stops moving.
  const std::size_t moving = in_pixels > 2 * r + 1 ? std::min(n, in_pixels - 2 * r - 1) : 0;
  std::size_t x = 0;
  for (; x < moving; ++x) {
#pragma GCC unroll 8
    // The mean is written before the window slides, as sum already belongs to output x.
    for (std::size_t c = 0; c < C; ++c) {
      out[x * C + c] = sum[c] * scale;
      sum[c] += in[(x + 2 * r + 1) * C + c] - in[x * C + c];
    }
  }
  for (; x < n; ++x) {
#pragma GCC unroll 8
    for (std::size_t c = 0; c < C; ++c)
      out[x * C + c] = sum[c] * scale;
  }
}

// Many channels (a whole strip row in the vertical passes): the running sums are kept in blocks
// of eight lanes, a fixed-size loop the compiler turns into vector operations.
void padded_pass_general(const float *in, std::size_t in_pixels, float *out, std::size_t n,
                         std::size_t channels, std::size_t r, std::vector<float> &sums) {
  constexpr std::size_t kLanes = 8;
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  // The first window is summed for every channel here; the loops below then start from these sums,
  // one block at a time.
  sums.assign(channels, 0.0f);
  const std::size_t first = std::min(2 * r + 1, in_pixels);
  for (std::size_t i = 0; i < first; ++i)
    for (std::size_t c = 0; c < channels; ++c)
      sums[c] += in[i * channels + c];
  const std::size_t blocked = channels / kLanes * kLanes;
  // A block runs through all n outputs before the next begins, so its sums can stay in acc. With
  // 20 channels, 16 go through here and the last four through the scalar loop.
  for (std::size_t b = 0; b < blocked; b += kLanes) {
    float acc[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l)
      acc[l] = sums[b + l];
    for (std::size_t x = 0; x < n; ++x) {
      float *o = out + x * channels + b;
      for (std::size_t l = 0; l < kLanes; ++l)
        o[l] = acc[l] * scale;
      const std::size_t enter = x + 2 * r + 1;
      // Once the input is used up the window stops moving, just as in the tail of the fixed
      // version.
      if (enter < in_pixels) {
        const float *add = in + enter * channels + b;
        const float *sub = in + x * channels + b;
        for (std::size_t l = 0; l < kLanes; ++l)
          acc[l] += add[l] - sub[l];
      }
    }
  }
  for (std::size_t c = blocked; c < channels; ++c) {
    float acc = sums[c];
    for (std::size_t x = 0; x < n; ++x) {
      out[x * channels + c] = acc * scale;
      const std::size_t enter = x + 2 * r + 1;
      if (enter < in_pixels)
        acc += in[enter * channels + c] - in[x * channels + c];
    }
  }
}

// The clamped running mean of `count` samples read from `line` `in_stride` apart and written
// to `out` `out_stride` apart.
void clamped_window(const float *line, std::size_t in_stride, float *out, std::size_t out_stride,
                    std::size_t count, std::size_t radius) noexcept {
  // Signed arithmetic lets x - r go below zero, where the clamp can bring it back to the first
  // sample.
  const auto last = static_cast<std::int64_t>(count) - 1;
  const auto r = static_cast<std::int64_t>(radius);
  const auto at = [&](std::int64_t i) {
    return static_cast<double>(
        line[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, last)) * in_stride]);
  };
  // The sum is kept in double because one running total takes an addition and a subtraction at
  // every step, and float rounding would pile up along a long line.
  const double scale = 1.0 / static_cast<double>(2 * radius + 1);
  double sum = 0;
  for (std::int64_t i = -r; i <= r; ++i)
    sum += at(i);
  for (std::int64_t x = 0; x <= last; ++x) {
    out[static_cast<std::size_t>(x) * out_stride] = static_cast<float>(scale * sum);
    // Reads samples behind x that have already had their output written, so line and out must not
    // overlap. For 3, 6, 9 with radius 1 the sum goes 12, 18, 24 and the means are 4, 6, 8.
    sum += at(x + r + 1) - at(x - r);
  }
}

// Repeats the first and last pixel into the margins. The row must hold at least one pixel, or
// pixels - 1 would wrap; run_chunk checks this beforehand.
void pad_row(const std::vector<float> &row, std::size_t channels, std::size_t left,
             std::size_t right, std::vector<float> &padded) {
  const std::size_t pixels = row.size() / channels;
  padded.resize((left + pixels + right) * channels);
  float *dst = padded.data();
  for (std::size_t i = 0; i < left; ++i, dst += channels)
    std::memcpy(dst, row.data(), channels * sizeof(float));
  std::memcpy(dst, row.data(), pixels * channels * sizeof(float));
  dst += pixels * channels;
  const float *last = row.data() + (pixels - 1) * channels;
  for (std::size_t i = 0; i < right; ++i, dst += channels)
    std::memcpy(dst, last, channels * sizeof(float));
}

// Scratch space for one worker's run of chunks, reused from row to row to save allocations. ping
// holds the input of a pass and pong its output.
struct ChunkBuffers {
  std::vector<float> row, ping, pong, sums;
};

// Each pass shortens the row by twice its radius, so the padded row needs width plus twice the sum
// of the radii. For width 100 and radii 3 and 2 that is 110 pixels, then 104, then 100.
void filter_chunk_row(const RowChunkJob &job, float *out_row, ChunkBuffers &b) {
  const std::size_t c = job.channels;
  pad_row(b.row, c, job.left_margin, job.right_margin, b.ping);
  std::size_t remaining = 0;
  for (const std::size_t r : job.radii)
    remaining += r;
  for (std::size_t i = 0; i < job.radii.size(); ++i) {
    const std::size_t r = job.radii[i];
    remaining -= r;
    const bool last = i + 1 == job.radii.size();
    const std::size_t n = job.width + 2 * remaining;
    if (!last)
      b.pong.resize(n * c);
    // The last pass writes straight into the job's output; earlier ones go to pong, which then
    // becomes the next input.
    std::span<float> out = last ? std::span<float>(out_row, n * c) : std::span<float>(b.pong);
    box_blur_padded_row(b.ping, out, c, r, b.sums);
    if (!last)
      std::swap(b.ping, b.pong);
  }
  // Without any radius the padded row is copied as it is, limited to what both sides can hold.
  if (job.radii.empty())
    std::memcpy(out_row, b.ping.data(), std::min(b.ping.size(), job.width * c) * sizeof(float));
}

void run_chunk(const RowChunkJob &job, std::int64_t chunk, const base::CancelCheck &cancel,
               ChunkBuffers &b) {
  const std::size_t row_floats = job.width * job.channels;
  const std::size_t rows = row_floats == 0 ? 0 : job.output.size() / row_floats;
  const std::int64_t begin = chunk * kRowsPerChunk;
  // The last chunk may be short: 20 rows are handled as 8, 8 and 4.
  const std::int64_t end = std::min<std::int64_t>(begin + kRowsPerChunk, rows);
  for (std::int64_t i = begin; i < end; ++i) {
    if (base::cancelled(cancel))
      return;
    const auto y = static_cast<std::int32_t>(job.first_row + i);
    job.source({job.extent_x0, y, job.extent_x1, y + 1}, b.row);
    // A source that yields less than one pixel ends the chunk, and its remaining output rows are
    // left untouched.
    if (b.row.size() < job.channels)
      return;
    // Must come before the blur, so that the colour of transparent pixels does not bleed into
    // their neighbours.
    premultiply_pixels(b.row, job.channels, job.premultiply);
    filter_chunk_row(job, job.output.data() + static_cast<std::size_t>(i) * row_floats, b);
  }
}

} // namespace

// Expects alpha as the last channel. With fewer than two channels there is no colour beside it, so
// nothing changes.
void premultiply_pixels(std::span<float> samples, std::size_t channels, bool premultiply) noexcept {
  if (!premultiply || channels < 2)
    return;
  const std::size_t pixels = samples.size() / channels;
  for (std::size_t p = 0; p < pixels; ++p) {
    float *px = samples.data() + p * channels;
    const float a = px[channels - 1];
    for (std::size_t c = 0; c + 1 < channels; ++c)
      px[c] *= a;
  }
}

// Reverses premultiply_pixels for one pixel: colour 0.2 with alpha 0.4 becomes 0.5. Colour under a
// near-zero alpha becomes 0.
void unpremultiply_pixel(std::span<float> pixel, bool has_alpha) noexcept {
  if (!has_alpha || pixel.size() < 2)
    return;
  const float a = pixel.back();
  for (std::size_t c = 0; c + 1 < pixel.size(); ++c)
    pixel[c] = a > kAlphaFloor ? pixel[c] / a : 0.0f;
}

void box_blur_rows(std::span<float> samples, std::size_t width, std::size_t channels,
                   std::size_t radius, std::vector<float> &scratch) {
  base::expects(channels > 0, "box_blur_rows: channels must be at least 1");
  if (radius == 0 || width == 0)
    return;
  const std::size_t row_len = width * channels;
  // Only whole rows are counted; samples left over at the end stay as they are.
  const std::size_t rows = samples.size() / row_len;
  for (std::size_t y = 0; y < rows; ++y) {
    float *row = samples.data() + y * row_len;
    // clamped_window needs the unblurred values while it overwrites the row, hence the copy.
    scratch.assign(row, row + row_len);
    for (std::size_t c = 0; c < channels; ++c)
      clamped_window(scratch.data() + c, channels, row + c, channels, width, radius);
  }
}

// Blurs down each column in place. A column is first gathered into scratch, which keeps the source
// intact and puts the pixels next to each other, while the results go back a full row stride
// apart.
void box_blur_columns(std::span<float> samples, std::size_t width, std::size_t height,
                      std::size_t channels, std::size_t radius, std::vector<float> &scratch) {
  base::expects(channels > 0, "box_blur_columns: channels must be at least 1");
  if (radius == 0 || width == 0 || height == 0)
    return;
  base::expects(samples.size() >= width * height * channels,
                "box_blur_columns: samples shorter than width x height x channels");
  const std::size_t stride = width * channels;
  scratch.resize(height * channels);
  for (std::size_t x = 0; x < width; ++x) {
    float *column = samples.data() + x * channels;
    for (std::size_t y = 0; y < height; ++y)
      std::memcpy(scratch.data() + y * channels, column + y * stride, channels * sizeof(float));
    for (std::size_t c = 0; c < channels; ++c)
      clamped_window(scratch.data() + c, channels, column + c, stride, height, radius);
  }
}

// The output length sets how many pixels are made; for full windows padded must be 2 x radius
// pixels longer. scratch is touched only when there are more than five channels, and the two
// buffers must not overlap.
void box_blur_padded_row(std::span<const float> padded, std::span<float> output,
                         std::size_t channels, std::size_t radius, std::vector<float> &scratch) {
  base::expects(channels > 0, "box_blur_padded_row: channels must be at least 1");
  const std::size_t in_pixels = padded.size() / channels;
  const std::size_t n = output.size() / channels;
  const float *in = padded.data();
  float *out = output.data();
  switch (channels) {
  case 1:
    return padded_pass_fixed<1>(in, in_pixels, out, n, radius);
  case 2:
    return padded_pass_fixed<2>(in, in_pixels, out, n, radius);
  case 3:
    return padded_pass_fixed<3>(in, in_pixels, out, n, radius);
  case 4:
    return padded_pass_fixed<4>(in, in_pixels, out, n, radius);
  case 5:
    return padded_pass_fixed<5>(in, in_pixels, out, n, radius);
  default:
    return padded_pass_general(in, in_pixels, out, n, channels, radius, scratch);
  }
}

// Copies a single row, the one at row.y0, whatever the rectangle's height. The span has to lie
// inside the image, since no bounds are checked here; an empty span leaves pixels empty.
void float_image_row_source(const FloatImage &image, const geom::IntRect &row,
                            std::vector<float> &pixels) {
  pixels.clear();
  if (row.x1 <= row.x0)
    return;
  const float *first = image.data.data() + image.index(row.x0, row.y0);
  pixels.assign(first, first + static_cast<std::size_t>(row.x1 - row.x0) * image.channels);
}

// Returns nothing about cancellation: rows not reached keep their old contents, so a caller that
// passes a cancel check must ask it again before using the output.
void box_blur_rows_chunk(const RowChunkJob &job, const base::CancelCheck &cancel) {
  base::expects(job.channels > 0, "box_blur_rows_chunk: channels must be at least 1");
  const std::size_t row_floats = job.width * job.channels;
  if (row_floats == 0)
    return;
  const auto rows = static_cast<std::int64_t>(job.output.size() / row_floats);
  // Rounds up so that a partial chunk is counted: 20 rows make 3 chunks.
  const std::int64_t chunks = (rows + kRowsPerChunk - 1) / kRowsPerChunk;
  // Cancellation is seen row by row inside the chunks, so the bands need no check of their own.
  (void)base::parallel_bands(0, chunks, 1, [&](std::int64_t begin, std::int64_t end) {
    ChunkBuffers buffers;
    for (std::int64_t chunk = begin; chunk < end; ++chunk)
      run_chunk(job, chunk, cancel, buffers);
  });
}

// Pixels outside the image read as zero. out must not be longer than the channel count, or the
// copy would run on into the next pixel.
void float_image_pixel(const FloatImage &image, std::int32_t x, std::int32_t y,
                       std::span<float> out) noexcept {
  if (out.empty())
    return;
  if (!image.contains(x, y)) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  std::memcpy(out.data(), image.data.data() + image.index(x, y), out.size() * sizeof(float));
}

// Adds up weighted taps around one position. Taps outside the image add nothing and the weights
// are not rescaled, so the result fades near the edges. No value comes back on cancellation,
// coordinate overflow or an image that fails the checks.
std::optional<std::vector<float>> sparse_kernel_sample(const FloatImage &image, std::int32_t x,
                                                       std::int32_t y,
                                                       std::span<const KernelTap> taps,
                                                       const base::CancelCheck &cancel) {
  const std::size_t c = image.channels;
  const geom::IntRect &r = image.rect;
  constexpr std::int32_t kLimit = 16384;
  const auto in_limit = [](std::int32_t v) { return v >= -kLimit && v <= kLimit; };
  // The limits on the coordinates keep the size product small, so it can be compared with the real
  // sample count before any pixel is read.
  if (c < 1 || c > 5 || r.x1 < r.x0 || r.y1 < r.y0 || !in_limit(r.x0) || !in_limit(r.y0) ||
      !in_limit(r.x1) || !in_limit(r.y1) || image.data.size() != image.width() * image.height() * c)
    return std::nullopt;
  std::vector<float> sums(c, 0.0f);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    if (i % 64 == 0 && base::cancelled(cancel))
      return std::nullopt;
    std::int32_t px = 0, py = 0;
    // Offsets come from the caller, and signed overflow would be undefined, so the addition is
    // checked before use.
    if (__builtin_add_overflow(x, taps[i].dx, &px) || __builtin_add_overflow(y, taps[i].dy, &py))
      return std::nullopt;
    if (!image.contains(px, py))
      continue;
    const float *p = image.data.data() + image.index(px, py);
    const auto w = static_cast<float>(taps[i].weight);
    if (c == 1) {
      sums[0] += w * p[0];
      continue;
    }
    // Weighting colour by alpha keeps transparent pixels from tinting the result. Taps of weight
    // 0.5 on colour 0.8 with alpha 1 and colour 0.2 with alpha 0 sum to 0.4 and 0.5, which divides
    // back to 0.8.
    const float a = p[c - 1];
    for (std::size_t k = 0; k + 1 < c; ++k)
      sums[k] += w * p[k] * a;
    sums[c - 1] += w * a;
  }
  if (c > 1) {
    const float a = sums[c - 1];
    for (std::size_t k = 0; k + 1 < c; ++k)
      sums[k] = a > kAlphaFloor ? sums[k] / a : 0.0f;
  }
  return sums;
}

} // namespace algo
