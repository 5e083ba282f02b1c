/*
 * Blurs single tiles by multiplying spectra, and runs a batch of them in parallel. A tile reads
 * its rectangle grown by the kernel bounds, scales and premultiplies the samples, transforms the
 * channels in pairs, then divides colour by alpha and blends by the selection mask if there is
 * one. Where the resulting alpha is too small to trust after a transform, the pixel is summed
 * directly from the taps. Tiles share the run's plan, abort flag and done counter; one failed tile
 * sets the flag, and the batch then yields nothing.
 */
#include "algo/motion_fft.hpp"

#include "algo/tile_blend.hpp"
#include "base/parallel.hpp"
#include "raster/region.hpp"
#include "zeroed_vec.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// Sizes the per-channel scale arrays. channel_scales indexes them unchecked, so motion_blur_fft
// must reject larger channel counts before it gets there.
constexpr std::size_t kMaxChannels = 5;

geom::IntRect read_rect_of(const MotionFftPlan &plan, const geom::IntRect &tile) {
  const MotionKernelBounds &b = plan.bounds;
  return {tile.x0 + b.min_dx, tile.y0 + b.min_dy, tile.x1 + b.max_dx, tile.y1 + b.max_dy};
}

// Per channel the largest magnitude (colour premultiplied), or none when a sample is not
// finite, beyond 1e10, or an alpha lies outside 0..1.
std::optional<std::array<double, kMaxChannels>> channel_scales(const FloatImage &img, bool alpha,
                                                               const base::CancelCheck &cancel) {
  std::array<double, kMaxChannels> m{};
  const std::size_t c = img.channels;
  const std::size_t pixels = img.data.size() / c;
  for (std::size_t p = 0; p < pixels; ++p) {
    if (p % 4096 == 0 && base::cancelled(cancel))
      return std::nullopt;
    const float *px = img.data.data() + p * c;
    const double a = alpha ? px[c - 1] : 1.0;
    // Written as a negated range test so that a NaN alpha fails as well.
    if (alpha && !(a >= 0.0 && a <= 1.0))
      return std::nullopt;
    for (std::size_t k = 0; k < c; ++k) {
      const float v = px[k];
      if (!std::isfinite(v) || std::fabs(v) > 1e10f)
        return std::nullopt;
      // Colour is measured after premultiplying because that is the value motion_fft_sample puts
      // in the grid; the two must use the same rule for the scaled values to stay within -1..1.
      const double s = alpha && k + 1 < c ? v * a : v;
      m[k] = std::max(m[k], std::fabs(s));
    }
  }
  return m;
}

// Brings a sample to -1..1, so that a channel with large values does not drown the rounding
// accuracy of the one sharing its complex grid. A channel index past the end gives 0, which fills
// the unused half of the last pair when the count is odd. A scale of 0 also gives 0 and avoids the
// division.
double motion_fft_sample(const float *px, std::size_t c, std::size_t k, bool alpha,
                         const std::array<double, kMaxChannels> &m) {
  if (k >= c || k >= kMaxChannels || !(m[k] > 0))
    return 0.0;
  const double v = alpha && k + 1 < c ? double{px[k]} * px[c - 1] : double{px[k]};
  return v / m[k];
}

struct TileBuffers {
  std::vector<Complex> grid, transposed, scratch;
  std::vector<double> out;
};

std::optional<TileBuffers> tile_buffers(const MotionFftPlan &plan, std::size_t pixels,
                                        std::size_t c) {
  auto grid = try_zeroed_vec<Complex>(static_cast<std::size_t>(plan.cells()));
  auto transposed = try_zeroed_vec<Complex>(static_cast<std::size_t>(plan.cells()));
  auto scratch = try_zeroed_vec<Complex>(plan.scratch_length);
  auto out = try_zeroed_vec<double>(pixels * c);
  if (!grid || !transposed || !scratch || !out)
    return std::nullopt;
  return TileBuffers{std::move(*grid), std::move(*transposed), std::move(*scratch),
                     std::move(*out)};
}

// Convolves channels k and k + 1 into the tile's 64-bit output; false when cancelled.
bool convolve_pair(const MotionFftRun &run, const FloatImage &read, const geom::IntRect &tile,
                   std::size_t k, const std::array<double, kMaxChannels> &m, TileBuffers &buf) {
  const MotionFftPlan &plan = run.plan;
  const bool alpha = run.context.has_alpha;
  const std::size_t c = read.channels, nx = static_cast<std::size_t>(plan.nx);
  // Clears the previous pair's result and leaves zeros in the cells beyond the read rectangle,
  // which the loop below does not touch.
  std::fill(buf.grid.begin(), buf.grid.end(), Complex{});
  for (std::size_t y = 0; y < read.height(); ++y) {
    if (y % 8 == 0 && base::cancelled(run.control.cancel))
      return false;
    for (std::size_t x = 0; x < read.width(); ++x) {
      const float *px = read.data.data() + (y * read.width() + x) * c;
      // Two real channels travel as the real and imaginary parts of one grid. The kernel weights
      // are real, so the convolution keeps the parts apart and one forward and one inverse
      // transform serve both.
      buf.grid[y * nx + x] = {motion_fft_sample(px, c, k, alpha, m),
                              motion_fft_sample(px, c, k + 1, alpha, m)};
    }
  }
  if (!fft_2d(plan, buf.grid, buf.transposed, buf.scratch, FftDirection::Forward,
              run.control.cancel))
    return false;
  for (std::size_t i = 0; i < buf.grid.size(); ++i)
    buf.grid[i] = complex_mul(buf.grid[i], plan.spectrum[i]);
  if (!fft_2d(plan, buf.grid, buf.transposed, buf.scratch, FftDirection::Inverse,
              run.control.cancel))
    return false;
  // A forward and inverse transform together multiply by the cell count; this takes that factor
  // out again.
  const double inv = 1.0 / static_cast<double>(plan.cells());
  // The read rectangle starts min_dx before the tile, so with min_dx = -10 the tile's first column
  // lies at grid column 10. The minimum offsets must not be positive, or the casts would wrap.
  const auto ox = static_cast<std::size_t>(-plan.bounds.min_dx);
  const auto oy = static_cast<std::size_t>(-plan.bounds.min_dy);
  const auto tw = static_cast<std::size_t>(tile.width());
  for (std::size_t y = 0; y < static_cast<std::size_t>(tile.height()); ++y)
    for (std::size_t x = 0; x < tw; ++x) {
      const Complex v = buf.grid[(y + oy) * nx + x + ox];
      double *o = buf.out.data() + (y * tw + x) * c;
      // Multiplying by m undoes the scaling done by motion_fft_sample.
      o[k] = v.real() * inv * m[k];
      if (k + 1 < c)
        o[k + 1] = v.imag() * inv * m[k + 1];
    }
  return true;
}

// Divides colour by alpha; pixels whose alpha the transform cannot resolve are summed exactly.
bool resolve_alpha(const MotionFftRun &run, const FloatImage &read, const geom::IntRect &tile,
                   const std::array<double, kMaxChannels> &m, std::vector<double> &out) {
  const std::size_t c = read.channels, tw = static_cast<std::size_t>(tile.width());
  const double m_alpha = m[c - 1];
  // The limit under which alpha is recomputed grows with the blur distance and the largest alpha.
  // A distance of 100 with m_alpha = 1 gives 100 * 2^-23 + 1.01e-7, about 1.2e-5.
  const double small =
      std::ceil(std::fabs(double{run.plan.distance})) * 0x1p-23 * m_alpha + 1.01e-7;
  for (std::size_t y = 0; y < static_cast<std::size_t>(tile.height()); ++y) {
    if (y % 16 == 0 && base::cancelled(run.control.cancel))
      return false;
    for (std::size_t x = 0; x < tw; ++x) {
      double *o = out.data() + (y * tw + x) * c;
      // Rounding can leave tiny non-zero values, even negative ones, where alpha should be 0.
      // Flushing them first keeps such pixels off the slow exact path.
      double a = std::fabs(o[c - 1]) < m_alpha * 1e-14 ? 0.0 : o[c - 1];
      a = std::clamp(a, 0.0, 1.0);
      o[c - 1] = a;
      if (a > 0 && (a <= small || (a >= 9.9e-8 && a <= 1.01e-7))) {
        const auto exact = motion_sample_exact(read, tile.x0 + static_cast<std::int32_t>(x),
                                               tile.y0 + static_cast<std::int32_t>(y),
                                               run.plan.taps, true, run.control.cancel);
        if (!exact)
          return false;
        // Replaces alpha together with colour, so the pixel's values come from the same sum.
        std::copy(exact->begin(), exact->end(), o);
      } else {
        for (std::size_t k = 0; k + 1 < c; ++k)
          o[k] = a > 1.0000000472e-7 ? o[k] / a : 0.0;
      }
    }
  }
  return true;
}

FloatImage read_tile_source(const MotionFftRun &run, const geom::IntRect &rect) {
  if (run.source_bounds)
    return read_float_image_clamped(run.source, rect, *run.source_bounds);
  return {raster::read_rect_f32(run.source, rect), rect, run.source.format.samples_per_pixel()};
}

std::optional<std::vector<float>> tile_samples(MotionFftRun &run, const geom::IntRect &tile,
                                               FloatImage &read) {
  const std::size_t c = read.channels;
  const auto pixels = static_cast<std::size_t>(tile.width()) * tile.height();
  const auto scales = channel_scales(read, run.context.has_alpha, run.control.cancel);
  if (!scales)
    return std::nullopt;
  auto result = try_zeroed_vec<float>(pixels * c);
  if (!result)
    return std::nullopt;
  // An empty tile stays empty under a blur, so the zeroed result is returned without allocating
  // the grids.
  if (std::all_of(scales->begin(), scales->end(), [](double v) { return v == 0; }))
    return result;
  auto buf = tile_buffers(run.plan, pixels, c);
  if (!buf)
    return std::nullopt;
  // Four channels take two passes, (0, 1) and (2, 3). Five take a third pass with channel 4 alone.
  for (std::size_t k = 0; k < c; k += 2)
    if (!convolve_pair(run, read, tile, k, *scales, *buf))
      return std::nullopt;
  if (run.context.has_alpha && c > 1 && !resolve_alpha(run, read, tile, *scales, buf->out))
    return std::nullopt;
  // Narrowing to float waits until after the alpha division, which needs the 64-bit values.
  std::transform(buf->out.begin(), buf->out.end(), result->begin(),
                 [](double v) { return static_cast<float>(v); });
  return result;
}

} // namespace

std::optional<std::vector<float>> motion_sample_exact(const FloatImage &source, std::int32_t x,
                                                      std::int32_t y,
                                                      std::span<const MotionTap> taps, bool alpha,
                                                      const base::CancelCheck &cancel) {
  const std::size_t c = source.channels;
  // Sums premultiplied colour, then divides by the summed alpha. Two taps of weight 0.5 on an
  // opaque pixel of colour 1 and a clear pixel of colour 0 give colour 0.5 / 0.5 = 1 and alpha
  // 0.5, so the clear pixel does not darken the edge.
  std::vector<double> sum(c, 0.0);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    if (i % 64 == 0 && base::cancelled(cancel))
      return std::nullopt;
    const MotionTap &t = taps[i];
    const std::int64_t sx = std::int64_t{x} + t.dx, sy = std::int64_t{y} + t.dy;
    // A tap outside the source adds nothing and the weights are not rescaled, which matches the
    // zero padding of the grid.
    if (sx < source.rect.x0 || sx >= source.rect.x1 || sy < source.rect.y0 || sy >= source.rect.y1)
      continue;
    const float *px = source.data.data() +
                      source.index(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
    const double a = alpha && c > 1 ? px[c - 1] : 1.0;
    for (std::size_t k = 0; k < c; ++k)
      sum[k] +=
          alpha && c > 1 && k + 1 < c ? double{px[k]} * a * t.weight : double{px[k]} * t.weight;
  }
  std::vector<float> out(c);
  const double a = alpha && c > 1 ? sum[c - 1] : 1.0;
  for (std::size_t k = 0; k < c; ++k)
    out[k] =
        static_cast<float>(alpha && c > 1 && k + 1 < c ? (a > 1e-7 ? sum[k] / a : 0.0) : sum[k]);
  return out;
}

std::optional<FilterPiece> motion_blur_fft(MotionFftRun &run, const geom::IntRect &tile) {
  // Once a tile has failed the batch is lost, so tiles that start later leave at once.
  if (run.abort.load())
    return std::nullopt;
  const auto fail = [&run]() -> std::optional<FilterPiece> {
    run.abort.store(true);
    return std::nullopt;
  };
  if (base::cancelled(run.control.cancel))
    return fail();
  const geom::IntRect rect = read_rect_of(run.plan, tile);
  const std::size_t c = run.source.format.samples_per_pixel();
  // The plan's grid is laid out for at most this tile size; a larger tile would index past it in
  // convolve_pair.
  if (c < 1 || c > kMaxChannels || !rect_within_fft_limits(rect) ||
      tile.width() > run.plan.tile_width || tile.height() > run.plan.tile_height)
    return fail();
  FloatImage read = read_tile_source(run, rect);
  auto samples = tile_samples(run, tile, read);
  if (!samples)
    return fail();
  if (run.selection_mask)
    blend_tile_by_mask(*samples, tile, *run.selection_mask, read, run.context.has_alpha);
  // Tiles finish on several threads, so the count comes from the atomic add itself. Progress stops
  // at 0.98 here, for example 0.49 after 5 of 10 tiles, and run_motion_fft_route reports the final
  // 1.0. The total must be set before the first tile.
  const std::uint64_t done = run.done.fetch_add(1) + 1;
  base::report(run.control.progress,
               std::min(1.0f, 0.98f * static_cast<float>(done) / static_cast<float>(run.total)));
  return FilterPiece{tile, std::move(*samples)};
}

std::optional<std::vector<FilterPiece>> motion_fft_batch(MotionFftRun &run,
                                                         std::span<const geom::IntRect> tiles) {
  // Tiles write to their own slots, so the threads need no lock and the pieces keep the order of
  // the input.
  std::vector<std::optional<FilterPiece>> slots(tiles.size());
  (void)base::parallel_bands(0, static_cast<std::int64_t>(tiles.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 slots[static_cast<std::size_t>(i)] =
                                     motion_blur_fft(run, tiles[static_cast<std::size_t>(i)]);
                             });
  if (run.abort.load())
    return std::nullopt;
  std::vector<FilterPiece> pieces;
  pieces.reserve(tiles.size());
  for (auto &slot : slots) {
    // Catches a tile that was not run at all, which leaves its slot empty without setting the
    // abort flag.
    if (!slot)
      return std::nullopt;
    pieces.push_back(std::move(*slot));
  }
  return pieces;
}

} // namespace algo
