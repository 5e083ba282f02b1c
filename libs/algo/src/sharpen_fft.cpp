/*
 * Computes an unsharp mask with fast Fourier transforms, whose cost depends far less on the radius
 * than direct convolution does. unsharp_mask_fft plans the padded area and the number of
 * simultaneous tasks, run_rows blurs rows into one shared buffer, and run_strips then blurs that
 * buffer in vertical strips, sharpens them and writes them to a copy of the source. The row stage
 * must finish before the strips start, because a strip reads from all the padded rows. Whatever
 * cannot be handled, from lack of memory to unsuitable sample values or a stop request, ends in
 * nullopt with the source unchanged.
 */
#include "algo/sharpen_fft.hpp"

#include "algo/filter_context.hpp"
#include "algo/float_image.hpp"
#include "algo/separable_blur.hpp"
#include "algo/tile_blend.hpp"
#include "base/parallel.hpp"
#include "raster/region.hpp"
#include "zeroed_vec.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace algo {
namespace {

// Working memory allowance in bytes, 1 GiB, against which lane_count sets its estimates.
constexpr std::int64_t kBudget = std::int64_t{1} << 30;
constexpr std::size_t kMaxComplex = 67108864;
constexpr std::size_t kMaxFloats = 268435456;
constexpr std::size_t kMaxChannels = 8;
constexpr std::int64_t kStrip = 32;

// Returns n zeroed elements, or nullopt when n exceeds the cap or the allocation fails, so callers
// deal with both cases in one test.
template <class T> std::optional<std::vector<T>> try_vec(std::size_t n, std::size_t cap) {
  if (n > cap)
    return std::nullopt;
  try {
    return std::vector<T>(n, T{});
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

// The target in x0, y0, w and h, and in the pad fields the larger area that is read from the
// source. The pad area reaches half a kernel beyond the target on every side unless a clip cuts it
// down.
struct Layout {
  std::int64_t x0, y0, w, h, c, half, taps;
  std::int64_t pad_x0, pad_x1, pad_y0, pad_y1;
  bool alpha;
  float amount;
  std::int64_t pad_w() const { return pad_x1 - pad_x0; }
  std::int64_t pad_h() const { return pad_y1 - pad_y0; }
};

std::optional<Layout> layout_of(const raster::Surface &source, const geom::IntRect &t,
                                std::size_t taps, float amount,
                                const std::optional<geom::IntRect> &clip) {
  const auto half = static_cast<std::int64_t>(taps / 2);
  Layout l{t.x0,
           t.y0,
           t.width(),
           t.height(),
           static_cast<std::int64_t>(source.format.samples_per_pixel()),
           half,
           static_cast<std::int64_t>(taps),
           t.x0 - half,
           t.x1 + half,
           t.y0 - half,
           t.y1 + half,
           source.format.alpha,
           amount};
  // Tested before clipping, since the row and column fetches still step through the unclipped
  // positions.
  const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits(l.pad_x0) || !fits(l.pad_x1) || !fits(l.pad_y0) || !fits(l.pad_y1))
    return std::nullopt;
  // Clipping shrinks what is read, not what is convolved; the fetch functions repeat the nearest
  // edge sample for the rest. With target x0 = 10, half = 5 and a clip from 8, pad_x0 becomes 8,
  // and columns 5 to 7 take the value of column 8.
  if (clip) {
    l.pad_x0 = std::max<std::int64_t>(l.pad_x0, clip->x0);
    l.pad_y0 = std::max<std::int64_t>(l.pad_y0, clip->y0);
    l.pad_x1 = std::min<std::int64_t>(l.pad_x1, clip->x1);
    l.pad_y1 = std::min<std::int64_t>(l.pad_y1, clip->y1);
  }
  if (l.pad_w() < 0 || l.pad_h() < 0 || l.c < 1)
    return std::nullopt;
  std::int64_t cells = 0;
  if (__builtin_mul_overflow(l.w * l.c, l.pad_h(), &cells) || cells >= (std::int64_t{1} << 62))
    return std::nullopt;
  return l;
}

// State common to the parallel tasks. Each row task writes its own row of inter, so the buffer
// needs no lock; failed lets waiting strips give up once another has failed.
struct Shared {
  const Layout &l;
  const FftConvolver &rows, &cols;
  const raster::Surface &source;
  const raster::Surface *mask;
  const FilterControl &control;
  std::vector<float> &inter; // pad_h rows of w x c
  std::atomic<bool> failed{false};
  std::atomic<std::int64_t> rows_done{0};
};

// Transform buffers for one running task. They are overwritten by each convolution, so tasks must
// not share a lane.
struct Lane {
  std::vector<Complex> buffer, scratch;
};

std::optional<Lane> lane_for(const FftConvolver &conv) {
  auto buffer = try_vec<Complex>(conv.n, kMaxComplex);
  auto scratch = try_vec<Complex>(conv.scratch_length, kMaxComplex);
  if (!buffer || !scratch)
    return std::nullopt;
  return Lane{std::move(*buffer), std::move(*scratch)};
}

// Convolves `count` values of channel pair (k, k + 1) fetched by `at(j, channel)` and stores
// element 2h + i times the scales through `put(i, channel, value)` for i < out_count.
template <class At, class Put>
bool convolve_channel_pair(const FftConvolver &conv, Lane &lane, std::int64_t count,
                           std::int64_t out_count, std::int64_t half, std::size_t k, std::size_t c,
                           std::span<const double> m, At at, Put put) {
  // The lane is reused for the next pair, and the places beyond count have to be zero padding
  // rather than old results.
  std::fill(lane.buffer.begin(), lane.buffer.end(), Complex{});
  const bool second = k + 1 < c;
  // Two real channels travel as the real and imaginary parts of one complex signal, which stay
  // apart because the kernel is real. Scaling both to a peak of 1 keeps the rounding error of a
  // strong channel from swamping a weak one. A peak of 0 skips the division, and for a last
  // unpaired channel it also keeps at() from reading past the pixel.
  const double m0 = m[k], m1 = second ? m[k + 1] : 0.0;
  for (std::int64_t j = 0; j < count; ++j)
    lane.buffer[static_cast<std::size_t>(j)] = {m0 > 0 ? at(j, k) / m0 : 0.0,
                                                m1 > 0 ? at(j, k + 1) / m1 : 0.0};
  if (!fft_convolve(conv, lane.buffer, lane.scratch))
    return false;
  for (std::int64_t i = 0; i < out_count; ++i) {
    // The transform is circular, so the tail of the convolution wraps onto the first outputs,
    // which are skipped here. With 5 taps and 10 outputs, 14 values go into a length of 16; full
    // elements 16 and 17 wrap to 0 and 1, while elements 4 to 13 are read intact.
    const Complex v = lane.buffer[static_cast<std::size_t>(2 * half + i)];
    put(i, k, v.real() * m0);
    if (second)
      put(i, k + 1, v.imag() * m1);
  }
  return true;
}

// Reads, checks and premultiplies one padded row; fails on values the path does not take.
bool row_task(Shared &s, std::int64_t r) {
  const Layout &l = s.l;
  if (s.control.stopped())
    return false;
  const auto c = static_cast<std::size_t>(l.c);
  auto row = try_vec<float>(static_cast<std::size_t>(l.pad_w()) * c, kMaxFloats);
  auto lane = lane_for(s.rows);
  if (!row || !lane || c > kMaxChannels)
    return false;
  const auto y = static_cast<std::int32_t>(l.pad_y0 + r);
  raster::read_rect_f32_into(
      s.source,
      {static_cast<std::int32_t>(l.pad_x0), y, static_cast<std::int32_t>(l.pad_x1), y + 1}, *row);
  std::array<double, kMaxChannels> m{};
  for (std::size_t p = 0; p + c <= row->size(); p += c) {
    float *px = row->data() + p;
    // One sample that is not finite would spread through the transform to the whole row, so it
    // ends the task, as do magnitudes above 1e6.
    for (std::size_t k = 0; k < c; ++k)
      if (!std::isfinite(px[k]) || std::fabs(px[k]) > 1e6f)
        return false;
    if (l.alpha) {
      const float a = px[c - 1];
      if (!(a >= 0.0f && a <= 1.0f))
        return false;
      for (std::size_t k = 0; k + 1 < c; ++k)
        px[k] *= a;
    }
    // Peaks are taken after premultiplying, because the convolution divides those same values by
    // them.
    for (std::size_t k = 0; k < c; ++k)
      m[k] = std::max(m[k], double{std::fabs(px[k])});
  }
  const auto at = [&](std::int64_t j, std::size_t k) {
    // Positions outside the area that was read repeat its first or last column.
    const std::int64_t col = std::clamp(l.x0 - l.half + j, l.pad_x0, l.pad_x1 - 1) - l.pad_x0;
    return double{(*row)[static_cast<std::size_t>(col) * c + k]};
  };
  float *out = s.inter.data() + static_cast<std::size_t>(r * l.w) * c;
  const auto put = [&](std::int64_t i, std::size_t k, double v) {
    out[static_cast<std::size_t>(i) * c + k] = static_cast<float>(v);
  };
  for (std::size_t k = 0; k < c; k += 2) {
    if (s.control.stopped() ||
        !convolve_channel_pair(s.rows, *lane, l.w + 2 * l.half, l.w, l.half, k, c, m, at, put))
      return false;
  }
  s.rows_done.fetch_add(1);
  return true;
}

// Sharpens the strip's pixels from source and blurred values; false on a value it cannot make.
bool sharpen_pixels(const Layout &l, std::span<const float> src, std::span<float> out) {
  const auto c = static_cast<std::size_t>(l.c);
  // Below this alpha the division would mostly magnify rounding error, so the whole operation is
  // refused. The floor grows with the kernel: 101 taps give 404 times 2^-23 plus 1e-7, about
  // 0.0000483.
  const double floor_alpha = static_cast<double>(l.taps) * 4.0 * 0x1p-23 + 1e-7;
  const double gain = double{l.amount} / 100.0;
  for (std::size_t p = 0; p + c <= out.size(); p += c) {
    const float *s = src.data() + p;
    float *b = out.data() + p;
    if (l.alpha && s[c - 1] <= 0) {
      std::copy(s, s + c, b);
      continue;
    }
    if (l.alpha) {
      const double blurred_alpha = b[c - 1];
      if (blurred_alpha <= floor_alpha)
        return false;
      // Dividing by the blurred alpha turns the premultiplied blur back into straight colour, the
      // form the source samples have. This needs b[c - 1] before it is replaced below.
      for (std::size_t k = 0; k + 1 < c; ++k)
        b[k] = static_cast<float>(s[k] + (s[k] - b[k] / blurred_alpha) * gain);
      b[c - 1] = s[c - 1];
    } else {
      for (std::size_t k = 0; k < c; ++k)
        b[k] = static_cast<float>(s[k] + (s[k] - double{b[k]}) * gain);
    }
    // Catches results that became infinite when narrowed to float.
    for (std::size_t k = 0; k < c; ++k)
      if (!std::isfinite(b[k]))
        return false;
  }
  return true;
}

// Blurs one strip of the row results vertically, sharpens it and returns it as a piece. Nothing is
// written to the output here, which leaves all writing to run_strips.
std::optional<FilterPiece> strip_task(Shared &s, std::int64_t strip) {
  const Layout &l = s.l;
  const auto c = static_cast<std::size_t>(l.c);
  // The last strip takes what is left: a width of 70 gives strips of 32, 32 and 6 columns.
  const std::int64_t sx = strip * kStrip, sw = std::min(kStrip, l.w - sx);
  const auto ph = static_cast<std::size_t>(l.pad_h());
  if (s.failed.load() || s.control.stopped())
    return std::nullopt;
  auto columns = try_vec<float>(static_cast<std::size_t>(sw) * ph * c, kMaxFloats);
  auto out = try_vec<float>(static_cast<std::size_t>(sw * l.h) * c, kMaxFloats);
  auto lane = lane_for(s.cols);
  if (!columns || !out || !lane)
    return std::nullopt;
  // Turns the strip on its side so that the ph pixels of a column lie next to each other, which
  // makes the column passes below read memory in sequence.
  for (std::size_t r = 0; r < ph; ++r) {
    if (r % 64 == 0 && s.control.stopped())
      return std::nullopt;
    const float *row = s.inter.data() + (r * static_cast<std::size_t>(l.w) + sx) * c;
    for (std::size_t x = 0; x < static_cast<std::size_t>(sw); ++x)
      std::copy(row + x * c, row + x * c + c, columns->data() + (x * ph + r) * c);
  }
  const geom::IntRect rect{static_cast<std::int32_t>(l.x0 + sx), static_cast<std::int32_t>(l.y0),
                           static_cast<std::int32_t>(l.x0 + sx + sw),
                           static_cast<std::int32_t>(l.y0 + l.h)};
  // The sharpening needs the untouched source pixels, with colour not multiplied by alpha; inter
  // holds only blurred ones.
  const FloatImage src{raster::read_rect_f32(s.source, rect), rect, c};
  for (std::size_t x = 0; x < static_cast<std::size_t>(sw); ++x) {
    if (s.control.stopped())
      return std::nullopt;
    const float *col = columns->data() + x * ph * c;
    std::array<double, kMaxChannels> m{};
    for (std::size_t r = 0; r < ph; ++r)
      for (std::size_t k = 0; k < c; ++k)
        m[k] = std::max(m[k], double{std::fabs(col[r * c + k])});
    const auto at = [&](std::int64_t j, std::size_t k) {
      const std::int64_t row = std::clamp(l.y0 - l.half + j, l.pad_y0, l.pad_y1 - 1) - l.pad_y0;
      return double{col[static_cast<std::size_t>(row) * c + k]};
    };
    const auto put = [&](std::int64_t i, std::size_t k, double v) {
      (*out)[(static_cast<std::size_t>(i * sw) + x) * c + k] = static_cast<float>(v);
    };
    for (std::size_t k = 0; k < c; k += 2)
      if (s.control.stopped() ||
          !convolve_channel_pair(s.cols, *lane, l.h + 2 * l.half, l.h, l.half, k, c, m, at, put))
        return std::nullopt;
  }
  if (!sharpen_pixels(l, src.data, *out))
    return std::nullopt;
  // Has to follow the sharpening, since until then out holds only premultiplied blur.
  if (s.mask)
    blend_tile_by_mask(*out, rect, *s.mask, src, l.alpha);
  return FilterPiece{rect, std::move(*out)};
}

// Finds how many tasks may run at once without their buffers exceeding the budget. For a 1000 x
// 1000 target with 4 channels, 25 taps and scratch lengths of 1024, fixed is 16908288 bytes and a
// column lane 2093056, so memory allows 504 lanes; the 32 strips or the thread pool then set the
// limit.
std::optional<std::int64_t> lane_count(const Layout &l, const FftConvolver &rows,
                                       const FftConvolver &cols) {
  const auto n_row = static_cast<std::int64_t>(rows.n), n_col = static_cast<std::int64_t>(cols.n);
  const std::int64_t inter = l.w * l.c * l.pad_h();
  const std::int64_t fixed = 256 * (n_row + n_col) + 4 * inter;
  if (fixed > kBudget || inter > static_cast<std::int64_t>(kMaxFloats))
    return std::nullopt;
  const std::int64_t row_lane =
      16 * (n_row + static_cast<std::int64_t>(rows.scratch_length)) + 4 * l.c * l.pad_w();
  const std::int64_t col_lane = 16 * (n_col + static_cast<std::int64_t>(cols.scratch_length)) +
                                128 * l.c * (l.pad_h() + 3 * l.h);
  const std::int64_t strips = (l.w + kStrip - 1) / kStrip;
  const std::int64_t lanes =
      std::min({static_cast<std::int64_t>(base::pool_concurrency()), strips,
                (kBudget - fixed) / std::max<std::int64_t>({row_lane, col_lane, 1})});
  // Reached when not even one lane fits beside the fixed buffers, or when the target has no width.
  if (lanes < 1)
    return std::nullopt;
  return lanes;
}

bool run_rows(Shared &s, std::int64_t lanes) {
  const std::int64_t ph = s.l.pad_h();
  // Working in batches of lanes rows bounds the number of rows in progress, and so their memory.
  // Progress and stop requests are handled between batches, outside the parallel tasks.
  for (std::int64_t first = 0; first < ph; first += lanes) {
    std::atomic<bool> aborted{false};
    const std::int64_t last = std::min(ph, first + lanes);
    (void)base::parallel_bands(first, last, 1, [&](std::int64_t b, std::int64_t e) {
      for (std::int64_t r = b; r < e; ++r)
        if (!aborted.load() && !row_task(s, r))
          aborted.store(true);
    });
    if (aborted.load())
      return false;
    const float f = 0.5f * static_cast<float>(s.rows_done.load()) / static_cast<float>(ph);
    if (std::isfinite(f))
      base::report(s.control.progress, std::min(f, 1.0f));
    if (s.control.stopped())
      return false;
  }
  return true;
}

bool run_strips(Shared &s, std::int64_t lanes, raster::Surface &output) {
  const std::int64_t strips = (s.l.w + kStrip - 1) / kStrip;
  for (std::int64_t first = 0; first < strips; first += lanes) {
    const std::int64_t last = std::min(strips, first + lanes);
    // One slot per strip, so parallel tasks store results without a lock. The batch's pieces are
    // freed before the next batch begins.
    std::vector<std::optional<FilterPiece>> pieces(static_cast<std::size_t>(last - first));
    (void)base::parallel_bands(first, last, 1, [&](std::int64_t b, std::int64_t e) {
      for (std::int64_t i = b; i < e; ++i) {
        auto &slot = pieces[static_cast<std::size_t>(i - first)];
        slot = strip_task(s, i);
        if (!slot)
          s.failed.store(true);
      }
    });
    // Must come before the write loop, which dereferences every slot.
    if (s.failed.load())
      return false;
    for (const auto &piece : pieces) {
      if (s.control.stopped() || !raster::try_write_rect_f32(output, piece->rect, piece->samples))
        return false;
    }
    // Carries on from the 0.5 reached by the rows and ends at 0.98, leaving the rest for pruning.
    // With 3 strips and 2 lanes the reports are 0.82 and 0.98.
    const float f = 0.5f + 0.48f * static_cast<float>(last) / static_cast<float>(strips);
    if (std::isfinite(f))
      base::report(s.control.progress, std::min(f, 1.0f));
  }
  return true;
}

} // namespace

// Prepares transforms and the kernel spectrum for signals of up to n values, where n is the next
// power of two: 14 becomes 16. Lengths above 32768, or a kernel longer than n, give nullopt.
std::optional<FftConvolver> fft_convolver(std::size_t signal_length,
                                          std::span<const float> kernel) {
  const std::size_t n = signal_length < 2 ? 1 : std::bit_ceil(signal_length);
  if (n > 32768 || n < kernel.size())
    return std::nullopt;
  auto forward = FftPlan::make(n, FftDirection::Forward);
  auto inverse = FftPlan::make(n, FftDirection::Inverse);
  auto spectrum = try_vec<Complex>(n, kMaxComplex);
  auto scratch = try_vec<Complex>(n, kMaxComplex);
  if (!forward || !inverse || !spectrum || !scratch)
    return std::nullopt;
  // Dividing the kernel by n here puts the scaling of the round trip into the spectrum, so no pass
  // over the result is needed after the inverse.
  for (std::size_t i = 0; i < kernel.size(); ++i)
    (*spectrum)[i] = double{kernel[i]} / static_cast<double>(n);
  if (!forward->run(*spectrum, *scratch))
    return std::nullopt;
  FftConvolver conv{n, std::move(*spectrum), std::move(*forward), std::move(*inverse), 0};
  // Read from the plans inside conv, because the local ones have been moved from by now.
  conv.scratch_length = std::max(conv.forward.scratch_length(), conv.inverse.scratch_length());
  if (conv.scratch_length > kMaxComplex)
    return std::nullopt;
  return conv;
}

// Convolves in place. The convolver is only read, so several tasks can use one as long as each
// brings its own buffer of exactly n values and its own scratch.
bool fft_convolve(const FftConvolver &conv, std::span<Complex> buffer, std::span<Complex> scratch) {
  if (buffer.size() != conv.n || scratch.size() < conv.scratch_length)
    return false;
  if (!conv.forward.run(buffer, scratch))
    return false;
  for (std::size_t i = 0; i < conv.n; ++i)
    buffer[i] = complex_mul(buffer[i], conv.spectrum[i]);
  return conv.inverse.run(buffer, scratch);
}

std::optional<raster::Surface> unsharp_mask_fft(const raster::Surface &source,
                                                const geom::IntRect &target, float amount,
                                                float radius, const raster::Surface *selection_mask,
                                                const std::optional<geom::IntRect> &clip,
                                                const FilterControl &control) {
  const std::vector<float> kernel = gaussian_kernel(radius);
  const auto layout = layout_of(source, target, kernel.size(), amount, clip);
  if (!layout)
    return std::nullopt;
  const auto rows = fft_convolver(static_cast<std::size_t>(layout->w + 2 * layout->half), kernel);
  const auto cols = fft_convolver(static_cast<std::size_t>(layout->h + 2 * layout->half), kernel);
  if (!rows || !cols)
    return std::nullopt;
  // Settled before inter is allocated, so an oversized job is refused without claiming the memory.
  const auto lanes = lane_count(*layout, *rows, *cols);
  if (!lanes)
    return std::nullopt;
  auto inter =
      try_vec<float>(static_cast<std::size_t>(layout->w * layout->c * layout->pad_h()), kMaxFloats);
  if (!inter)
    return std::nullopt;
  Shared shared{*layout, *rows, *cols, source, selection_mask, control, *inter};
  if (!run_rows(shared, *lanes))
    return std::nullopt;
  // Starting from a copy keeps the pixels outside the target. Strips go on reading from source, so
  // those already written do not affect later ones.
  raster::Surface output = source;
  if (!run_strips(shared, *lanes, output) || control.stopped())
    return std::nullopt;
  raster::prune_default_tiles(output);
  if (control.stopped())
    return std::nullopt;
  base::report(control.progress, 1.0f);
  return output;
}

} // namespace algo
