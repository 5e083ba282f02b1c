/*
 * Resizes a surface by separate horizontal and vertical factors, working in premultiplied floats
 * when the format has alpha. resample_surface asks build_passes for one or two passes and feeds
 * each result to the next through run_pass. A pass builds one weight table per axis, cuts the
 * output into 64-row chunks, has resample_rows_chunk compute them in parallel, and writes a group
 * of finished chunks before starting the next group. Threads share the PassGeometry read-only and
 * fill separate pieces. The optional canvas is scaled along with each pass, so it stays in the
 * coordinates of the current surface, and the caller receives it back resized.
 */
#include "algo/resample.hpp"

#include "algo/filter_context.hpp"
#include "algo/filter_executor.hpp"
#include "algo/filter_halo.hpp"
#include "base/parallel.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

using Kind = ResampleKernel::Kind;

constexpr std::int64_t kChunkRows = 64;
constexpr std::int64_t kReadFloats = 16777216;

struct ResamplePass {
  ResampleKernel x_kernel, y_kernel;
  double x_factor = 1, y_factor = 1;
};

ResampleKernel cubic(double a, double stretch) { return {Kind::Cubic, a, stretch}; }
// Limits the factor to 0.25..1. Enlarging therefore uses the kernel for factor 1, and below a
// quarter the kernel stops widening; there the weight code averages boxes of source pixels first.
double v_of(double f) { return std::min(1.0, std::max(0.25, f)); }

enum class Flavour { Plain, Smoother, Sharper };

// Derives the cubic's parameter and stretch from v, a factor already limited to 0.25..1. A smaller
// v widens the kernel by 1 / v so it spans the source pixels that merge into one output pixel. For
// Sharper at v = 0.5, a is -1 - 1.6 * 0.5 = -1.8 and the stretch is 1.05 / 0.5 = 2.1.
ResampleKernel flavour_kernel(Flavour fl, double v) {
  switch (fl) {
  case Flavour::Plain:
    return cubic(-0.75, 1 / v);
  case Flavour::Smoother:
    return cubic(-0.625 - 0.5 * (1 - v), 1.15 / v);
  case Flavour::Sharper:
    break;
  }
  return cubic(-1 - 1.6 * (1 - v), 1.05 / v);
}

std::vector<ResamplePass> cubic_plan(double sx, double sy, Flavour fl) {
  // Both axes share one kernel, taken from the vertical factor unless that is 1. With sx = 0.5 and
  // sy = 0.25, the horizontal axis also gets the kernel for 0.25.
  const ResampleKernel k = flavour_kernel(fl, sy != 1 ? v_of(sy) : v_of(sx));
  // With one axis unscaled a single pass is enough. resample_axis_table ignores k on an axis whose
  // factor is 1.
  if (sx == 1 || sy == 1)
    return {{k, k, sx, sy}};
  // The axis with the smaller factor goes first, which keeps the intermediate surface small.
  // Taking 1000 x 1000 to 500 x 250 passes through 1000 x 250 rather than 500 x 1000.
  if (sx > sy)
    return {{k, k, 1, sy}, {k, k, sx, 1}};
  return {{k, k, sx, 1}, {k, k, 1, sy}};
}

// Reached when one factor is below 1 and the other above 1. The reducing axis runs first with the
// sharper kernel, so the enlarging pass has fewer pixels to read, and the enlarging axis then uses
// the smoother kernel at its factor-1 settings.
std::vector<ResamplePass> automatic_mixed_plan(double sx, double sy) {
  const ResampleKernel nearest{};
  const bool x_reduces = sx < 1;
  const double reducing = x_reduces ? sx : sy;
  const ResampleKernel sharper = flavour_kernel(Flavour::Sharper, std::max(reducing, 0.25));
  const ResampleKernel smoother = cubic(-0.625, 1.15);
  if (x_reduces)
    return {{sharper, nearest, sx, 1}, {nearest, smoother, 1, sy}};
  return {{nearest, sharper, 1, sy}, {smoother, nearest, sx, 1}};
}

// Chooses the passes for a method. Factors of exactly 1 on both axes count as reducing, not
// enlarging, so the two flags are never both true, and they are both false when one axis shrinks
// while the other grows.
std::vector<ResamplePass> build_passes(double sx, double sy, ResampleMethod method) {
  const bool reducing = sx <= 1 && sy <= 1;
  const bool enlarging = sx >= 1 && sy >= 1 && (sx > 1 || sy > 1);
  const ResampleKernel lanczos{Kind::Lanczos3};
  switch (method) {
  case ResampleMethod::Nearest:
    return {{{}, {}, sx, sy}};
  case ResampleMethod::Bilinear:
    return {{{Kind::Linear}, {Kind::Linear}, sx, sy}};
  case ResampleMethod::Bicubic:
    return cubic_plan(sx, sy, Flavour::Plain);
  case ResampleMethod::BicubicSmoother:
    return cubic_plan(sx, sy, Flavour::Smoother);
  case ResampleMethod::BicubicSharper:
    return cubic_plan(sx, sy, Flavour::Sharper);
  case ResampleMethod::BicubicAutomatic:
    if (reducing)
      return cubic_plan(sx, sy, Flavour::Sharper);
    if (enlarging)
      return cubic_plan(sx, sy, Flavour::Smoother);
    return automatic_mixed_plan(sx, sy);
  case ResampleMethod::Lanczos:
    return {{lanczos, lanczos, sx, sy}};
  case ResampleMethod::PreserveDetails:
    break;
  }
  // PreserveDetails reduces like BicubicSharper. If either axis grows it uses Lanczos, and
  // resample_surface sharpens the result afterwards.
  if (reducing)
    return cubic_plan(sx, sy, Flavour::Sharper);
  return {{lanczos, lanczos, sx, sy}};
}

// Truncates to 32 bits, with NaN becoming 0 and values beyond the range sticking at its ends. The
// tests must precede the cast, because converting an out-of-range double to an integer is
// undefined behaviour.
std::int32_t to_i32(double v) noexcept {
  if (!(v == v))
    return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Rounds outwards so that partly covered edge pixels are kept: the span 1..4 at factor 0.5 gives
// floor(0.5) = 0 and ceil(2) = 2.
geom::IntRect scaled(const geom::IntRect &r, double sx, double sy) {
  return {to_i32(std::floor(r.x0 * sx)), to_i32(std::floor(r.y0 * sy)),
          to_i32(std::ceil(r.x1 * sx)), to_i32(std::ceil(r.y1 * sy))};
}

// The horizontal table laid out flat, each entry's taps already cut to the pixels of the source
// span (taps beyond it add nothing), so that a row is one pass over contiguous weights.
struct RowTaps {
  std::vector<float> weights;
  std::vector<std::size_t> begin; // entry i's taps are weights[begin[i] .. begin[i + 1])
  // Column of an entry's first kept tap, counted in pixels from the start of the span and not in
  // surface coordinates.
  std::vector<std::int64_t> first_col;
  // Weight that falls on the default pixel instead of a source pixel, one value per entry.
  std::vector<float> outside;
};

// Cuts entry i to the taps k where 0 <= base + k < pixels. An entry left with no taps still gets a
// begin, a first_col and an outside value, so the arrays stay in step and the row loops simply add
// nothing for it.
RowTaps row_taps(const std::vector<AxisWeights> &table, std::int64_t span_start,
                 std::int64_t pixels) {
  RowTaps t;
  // The leading 0 gives begin one more element than there are entries, which is why the row loops
  // stop at i + 1 < begin.size().
  t.begin.push_back(0);
  for (const AxisWeights &e : table) {
    const std::int64_t base = e.first - span_start;
    const std::int64_t k0 = std::max<std::int64_t>(0, -base);
    const std::int64_t k1 =
        std::min<std::int64_t>(static_cast<std::int64_t>(e.weights.size()), pixels - base);
    for (std::int64_t k = k0; k < k1; ++k)
      t.weights.push_back(e.weights[static_cast<std::size_t>(k)]);
    t.begin.push_back(t.weights.size());
    t.first_col.push_back(base + k0);
    t.outside.push_back(e.outside);
  }
  return t;
}

// Fixing the channel count at compile time lets the small inner loops be unrolled. The sum for a
// pixel starts from the default pixel times the outside weight and then adds the taps. It reads
// row at first_col without a bounds check, so row must hold the whole span that t was cut to.
template <std::size_t C>
void row_fixed(const RowTaps &t, const float *dflt, const float *row, float *out) {
  for (std::size_t i = 0; i + 1 < t.begin.size(); ++i) {
    float acc[C];
    for (std::size_t c = 0; c < C; ++c)
      acc[c] = t.outside[i] * dflt[c];
    const float *px = row + t.first_col[i] * static_cast<std::int64_t>(C);
    for (std::size_t k = t.begin[i]; k < t.begin[i + 1]; ++k, px += C)
      for (std::size_t c = 0; c < C; ++c)
        acc[c] += t.weights[k] * px[c];
    for (std::size_t c = 0; c < C; ++c)
      out[c] = acc[c];
    out += C;
  }
}

// Gives the same sums as row_fixed for any channel count, but finishes one channel before the
// next, stepping px by a whole pixel per tap.
void row_general(const RowTaps &t, std::size_t channels, const float *dflt, const float *row,
                 float *out) {
  for (std::size_t i = 0; i + 1 < t.begin.size(); ++i) {
    for (std::size_t c = 0; c < channels; ++c) {
      float acc = t.outside[i] * dflt[c];
      const float *px =
          row + t.first_col[i] * static_cast<std::int64_t>(channels) + static_cast<std::int64_t>(c);
      for (std::size_t k = t.begin[i]; k < t.begin[i + 1]; ++k, px += channels)
        acc += t.weights[k] * *px;
      out[c] = acc;
    }
    out += channels;
  }
}

// One output row of the horizontal taps from a source row of the span.
void resample_row_into(const RowTaps &taps, std::size_t channels, const std::vector<float> &dflt,
                       std::span<const float> row, float *out) {
  switch (channels) {
  case 1:
    return row_fixed<1>(taps, dflt.data(), row.data(), out);
  case 2:
    return row_fixed<2>(taps, dflt.data(), row.data(), out);
  case 3:
    return row_fixed<3>(taps, dflt.data(), row.data(), out);
  case 4:
    return row_fixed<4>(taps, dflt.data(), row.data(), out);
  case 5:
    return row_fixed<5>(taps, dflt.data(), row.data(), out);
  default:
    return row_general(taps, channels, dflt.data(), row.data(), out);
  }
}

// Everything the chunks of one pass need. run_pass fills it before the parallel step, and the
// chunks only read it. It holds a reference to the source surface, which must outlive it.
struct PassGeometry {
  const raster::Surface &cur;
  std::size_t c = 0;
  bool alpha = false;
  geom::IntRect out;
  // Both ends are inclusive, unlike the half-open xs0 .. xs1.
  IndexRange valid_y;
  std::int64_t xs0 = 0, xs1 = 0;
  std::int64_t batch_rows = 1;
  std::vector<AxisWeights> h, v;
  RowTaps row_taps;            // h cut to the span xs0 .. xs1
  std::vector<float> dflt;     // premultiplied default pixel
  std::vector<float> dflt_row; // what a row of default pixels becomes
};

// Computes output rows row0 .. row1, counted from the top of g.out. It walks the source rows once,
// resamples a row horizontally, and adds it with its vertical weight to the output rows that use
// it. This way a source row shared by several output rows is read and filtered once per chunk, and
// just one resampled row is held at a time.
FilterPiece resample_rows_chunk(const PassGeometry &g, std::int64_t row0, std::int64_t row1) {
  const std::size_t out_w = static_cast<std::size_t>(g.out.width());
  const std::size_t line = out_w * g.c;
  std::vector<float> acc(static_cast<std::size_t>(row1 - row0) * line, 0.0f);
  std::int64_t ys0 = std::numeric_limits<std::int64_t>::max(), ys1 = 0;
  for (std::int64_t k = row0; k < row1; ++k) {
    const AxisWeights &e = g.v[static_cast<std::size_t>(k)];
    // Entries without taps carry a placeholder first, so they must not pull the start of the
    // source range down.
    if (!e.weights.empty())
      ys0 = std::min<std::int64_t>(ys0, e.first);
  }
  // No row of this chunk has taps. The range becomes empty, the loop over source rows is skipped,
  // and the result comes from the outside weights alone.
  if (ys0 == std::numeric_limits<std::int64_t>::max())
    ys0 = g.valid_y.lo;
  ys1 = ys0;
  for (std::int64_t k = row0; k < row1; ++k) {
    const AxisWeights &e = g.v[static_cast<std::size_t>(k)];
    ys1 = std::max<std::int64_t>(ys1, e.first + static_cast<std::int64_t>(e.weights.size()));
  }
  // Adds source row s to each output row whose taps include it; the rest of the chunk's rows are
  // skipped.
  const auto add_row = [&](std::int64_t s, const float *resampled) {
    for (std::int64_t k = row0; k < row1; ++k) {
      const AxisWeights &e = g.v[static_cast<std::size_t>(k)];
      if (s < e.first || s >= e.first + static_cast<std::int64_t>(e.weights.size()))
        continue;
      const float w = e.weights[static_cast<std::size_t>(s - e.first)];
      float *dst = acc.data() + static_cast<std::size_t>(k - row0) * line;
      for (std::size_t i = 0; i < line; ++i)
        dst[i] += w * resampled[i];
    }
  };
  std::vector<float> buffer, resampled(line);
  const std::int64_t span = g.xs1 - g.xs0;
  for (std::int64_t y = ys0; y < ys1;) {
    // A step ends at the next multiple of 256, so y = 300 runs to 512 at most. The shift rounds
    // down for negative y as well: -10 goes to -256, and the step ends at 0.
    const std::int64_t band_end = std::min<std::int64_t>(ys1, ((y >> 8) << 8) + 256);
    const geom::IntRect band{static_cast<std::int32_t>(g.xs0), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(g.xs1), static_cast<std::int32_t>(band_end)};
    // A band without tiles holds just default pixels, so the row prepared in run_pass stands in
    // for reading and filtering it.
    if (!raster::rect_has_tiles(g.cur, band)) {
      for (std::int64_t s = y; s < band_end; ++s)
        add_row(s, g.dflt_row.data());
      y = band_end;
      continue;
    }
    for (std::int64_t b = y; b < band_end; b += g.batch_rows) {
      const std::int64_t e = std::min(band_end, b + g.batch_rows);
      const geom::IntRect rect{band.x0, static_cast<std::int32_t>(b), band.x1,
                               static_cast<std::int32_t>(e)};
      raster::read_rect_f32_reuse(g.cur, rect, buffer);
      // Colour is multiplied by alpha, the last channel, before filtering, so that transparent
      // pixels do not bleed their colour into visible neighbours. The default pixel in g.dflt has
      // had the same treatment.
      if (g.alpha)
        for (std::size_t p = 0; p + g.c <= buffer.size(); p += g.c)
          for (std::size_t k = 0; k + 1 < g.c; ++k)
            buffer[p + k] *= buffer[p + g.c - 1];
      const std::size_t src_line = static_cast<std::size_t>(span) * g.c;
      for (std::int64_t s = b; s < e; ++s) {
        resample_row_into(g.row_taps, g.c, g.dflt,
                          std::span<const float>(buffer).subspan(
                              static_cast<std::size_t>(s - b) * src_line, src_line),
                          resampled.data());
        add_row(s, resampled.data());
      }
    }
    y = band_end;
  }
  for (std::int64_t k = row0; k < row1; ++k) {
    // Vertical taps that lie beyond the valid rows count as rows of default pixels, which have
    // already been through the horizontal filter.
    const float outside = g.v[static_cast<std::size_t>(k)].outside;
    float *dst = acc.data() + static_cast<std::size_t>(k - row0) * line;
    if (outside != 0)
      for (std::size_t i = 0; i < line; ++i)
        dst[i] += outside * g.dflt_row[i];
  }
  if (g.alpha)
    for (std::size_t p = 0; p + g.c <= acc.size(); p += g.c) {
      float &a = acc[p + g.c - 1];
      // Kernels with negative lobes can push alpha outside 0..1, so it is clamped before the
      // colour is divided by it. At 1e-7 or less the colour is set to 0, which avoids dividing by
      // almost nothing.
      a = std::min(1.0f, std::max(0.0f, a));
      for (std::size_t k = 0; k + 1 < g.c; ++k)
        acc[p + k] = a > 1e-7f ? acc[p + k] / a : 0.0f;
    }
  return {{g.out.x0, static_cast<std::int32_t>(g.out.y0 + row0), g.out.x1,
           static_cast<std::int32_t>(g.out.y0 + row1)},
          std::move(acc)};
}

// Resamples the content of cur into a new surface and then scales canvas by the same factors.
// Pixels outside the scaled content keep the default fill. An empty source or an empty output
// skips the filtering, but canvas is still updated.
raster::Surface run_pass(const raster::Surface &cur, const ResamplePass &pass,
                         std::optional<geom::IntRect> &canvas) {
  const geom::IntRect cb = raster::content_bounds(cur);
  geom::IntRect region = cb;
  if (canvas)
    region = canvas->empty() ? cb : cb.empty() ? *canvas : geom::int_rect_union(cb, *canvas);
  // With a canvas, taps past the edge of the content and canvas combined repeat the edge pixel.
  // Without one, taps past the content count as default pixels through the outside weights.
  const bool clamping = canvas && !region.empty();
  const std::vector<float> fill = raster::default_pixel_f32(cur);
  raster::Surface dst = raster::new_surface_filled(cur.format, fill);
  const geom::IntRect out = scaled(cb, pass.x_factor, pass.y_factor);
  if (!cb.empty() && !out.empty()) {
    // The values are positional and must follow the field order of PassGeometry.
    PassGeometry g{
        cur, cur.format.samples_per_pixel(), cur.format.alpha, out, {}, 0, 0, 1, {}, {}, {}, {},
        {}};
    const geom::IntRect valid = clamping ? region : cb;
    // IndexRange includes its last index, hence the - 1 on the half-open rectangle.
    const IndexRange vx{valid.x0, valid.x1 - 1}, vy{valid.y0, valid.y1 - 1};
    g.valid_y = vy;
    g.h = resample_axis_table(out.x0, out.x1, pass.x_factor, pass.x_kernel,
                              clamping ? std::optional(vx) : std::nullopt, vx);
    g.v = resample_axis_table(out.y0, out.y1, pass.y_factor, pass.y_kernel,
                              clamping ? std::optional(vy) : std::nullopt, vy);
    // The horizontal span is the union of the columns the taps use, so reads cover no more columns
    // than needed. If no entry has taps it is an empty span at the left edge of the valid area.
    g.xs0 = std::numeric_limits<std::int64_t>::max();
    for (const AxisWeights &e : g.h)
      if (!e.weights.empty())
        g.xs0 = std::min<std::int64_t>(g.xs0, e.first);
    if (g.xs0 == std::numeric_limits<std::int64_t>::max())
      g.xs0 = valid.x0;
    g.xs1 = g.xs0;
    for (const AxisWeights &e : g.h)
      g.xs1 = std::max<std::int64_t>(g.xs1, e.first + static_cast<std::int64_t>(e.weights.size()));
    g.dflt = fill;
    // Makes sure there is a value for every channel before the last one is used as alpha.
    g.dflt.resize(g.c, 0.0f);
    if (g.alpha)
      for (std::size_t k = 0; k + 1 < g.c; ++k)
        g.dflt[k] *= g.dflt[g.c - 1];
    // Runs a span of default pixels through the same horizontal filter as real rows, so bands
    // without tiles match bands that are read.
    std::vector<float> default_src;
    for (std::int64_t i = g.xs0; i < g.xs1; ++i)
      default_src.insert(default_src.end(), g.dflt.begin(), g.dflt.end());
    g.dflt_row.resize(static_cast<std::size_t>(out.width()) * g.c);
    g.row_taps = row_taps(g.h, g.xs0, g.xs1 - g.xs0);
    resample_row_into(g.row_taps, g.c, g.dflt, default_src, g.dflt_row.data());
    // Limits a read by the wider of the source span and the output row. With 100000 pixels of 4
    // channels, aw is 400000 and 16777216 / 400000 gives 41 rows; narrow images stop at 256, and
    // very wide ones read one row at a time.
    const std::int64_t aw = std::max(std::max<std::int64_t>(g.xs1 - g.xs0, 1), out.width()) *
                            static_cast<std::int64_t>(g.c);
    g.batch_rows = aw > kReadFloats ? 1 : std::min<std::int64_t>(256, kReadFloats / aw);

    const std::int64_t rows = out.height();
    // Rounds up, so 1000 rows make 16 chunks and the last covers rows 960 to 1000.
    const std::int64_t chunks = (rows + kChunkRows - 1) / kChunkRows;
    // Two chunks per pool thread keep the threads busy while bounding how many finished pieces
    // wait in memory before they are written.
    const auto per_batch = static_cast<std::int64_t>(2 * base::pool_concurrency());
    for (std::int64_t first = 0; first < chunks; first += per_batch) {
      const std::int64_t n = std::min(per_batch, chunks - first);
      std::vector<FilterPiece> pieces(static_cast<std::size_t>(n));
      // Resampling has no cancel check: the whole result is always wanted.
      (void)base::parallel_bands(0, n, 1, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i) {
          const std::int64_t row0 = (first + i) * kChunkRows;
          pieces[static_cast<std::size_t>(i)] =
              resample_rows_chunk(g, row0, std::min(rows, row0 + kChunkRows));
        }
      });
      for (const FilterPiece &p : pieces)
        raster::write_rect_f32_parallel(dst, p.rect, p.samples);
    }
  }
  // Must come after the filtering above, which needs the canvas in source coordinates. The next
  // pass then sees it in the coordinates of dst.
  if (canvas)
    canvas = canvas->empty() ? geom::IntRect{} : scaled(*canvas, pass.x_factor, pass.y_factor);
  return dst;
}

} // namespace

raster::Surface resample_surface(const raster::Surface &source, double x_factor, double y_factor,
                                 ResampleMethod method, std::optional<geom::IntRect> &canvas) {
  raster::Surface cur = source;
  for (const ResamplePass &pass : build_passes(x_factor, y_factor, method))
    cur = run_pass(cur, pass, canvas);
  if (method == ResampleMethod::PreserveDetails && (x_factor > 1 || y_factor > 1)) {
    // The sharpening radius grows with the larger factor: enlarging by 2 gives 1.2.
    const float radius = static_cast<float>(std::max(x_factor, y_factor)) * 0.6f;
    const geom::IntRect target = raster::content_bounds(cur);
    const FilterKind usm = kinds::UnsharpMask{30, radius, 0};
    cur = apply_filter_unclipped(cur, usm, target, target, nullptr);
  }
  // Done once, after the last step that can change pixels.
  raster::prune_default_tiles(cur);
  return cur;
}

} // namespace algo
