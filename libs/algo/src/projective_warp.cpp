/*
 * Warps a region of a surface into a new one by asking, for each output pixel centre, which source
 * position it comes from. The projective entry point derives that map from an inverted matrix, the
 * other takes it from the caller, and both end in warp_core. There each tile reads the source
 * window it can reach, samples it with premultiplied colour and converts back to straight alpha.
 * Output pixels without a usable source position take the default pixel.
 */
#include "algo/projective_warp.hpp"

#include "raster/region.hpp"
#include "raster/tile_update.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace algo {
namespace {

// Capacity of the per-pixel arrays in Warp.
constexpr std::size_t max_samples = 5;
// Taps reach up to two pixels beyond the sample position (bicubic).
constexpr std::int32_t tap_margin = 3;

struct Point {
  double x = 0, y = 0;
};

// Maps a point through a row-major matrix with the homogeneous divide. A divisor that is zero,
// negative or NaN gives no point, which cuts off positions on or beyond the horizon of the
// projection.
std::optional<Point> apply(const Matrix3 &m, double x, double y) noexcept {
  const double w = m[6] * x + m[7] * y + m[8];
  if (!(w > 1e-12))
    return std::nullopt;
  return Point{(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// Bounds of the rectangle's image; none when a corner goes through infinity or past int32.
std::optional<geom::IntRect> mapped_bounds(const Matrix3 &m, const geom::IntRect &r) noexcept {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const auto &[cx, cy] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}}) {
    const auto p = apply(m, cx, cy);
    if (!p)
      return std::nullopt;
    x0 = std::min(x0, p->x), y0 = std::min(y0, p->y);
    x1 = std::max(x1, p->x), y1 = std::max(y1, p->y);
  }
  constexpr double limit = 2147483647.0;
  // Rounding outwards keeps pixels that the image covers just in part.
  x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::ceil(x1), y1 = std::ceil(y1);
  if (!(x0 >= -limit && y0 >= -limit && x1 <= limit && y1 <= limit))
    return std::nullopt;
  return geom::IntRect{std::int32_t(x0), std::int32_t(y0), std::int32_t(x1), std::int32_t(y1)};
}

// Cubic convolution weight with the parameter -0.5 for a tap at distance t. It is 1 at 0 and 0 at
// 1 and 2, so sampling exactly on a pixel centre returns that pixel.
float keys_weight(double t) noexcept {
  t = std::fabs(t);
  if (t < 1)
    return float((1.5 * t - 2.5) * t * t + 1);
  if (t < 2)
    return float(((-0.5 * t + 2.5) * t - 4) * t + 2);
  return 0;
}

// What the tiles of one warp share. It refers to the source and the map without owning them, so
// both must outlive it. fill stands in for taps outside the window, plain for whole output pixels
// that are not sampled.
template <class Map> struct Warp {
  const raster::Surface &source;
  geom::IntRect region;
  const Map &to_source;
  WarpInterpolation interpolation;
  std::size_t n = 0;
  bool alpha = false;
  std::array<float, max_samples> fill{};  // the default pixel, premultiplied
  std::array<float, max_samples> plain{}; // the default pixel as stored
};

// The source pixels one output tile can reach, premultiplied.
struct Window {
  geom::IntRect rect;
  std::vector<float> values;

  template <class W> const float *at(const W &w, std::int32_t x, std::int32_t y) const noexcept {
    // Taps outside the window read the default pixel, so the border of the region blends into it.
    if (x < rect.x0 || y < rect.y0 || x >= rect.x1 || y >= rect.y1)
      return w.fill.data();
    return &values[(std::size_t(y - rect.y0) * std::size_t(rect.width()) +
                    std::size_t(x - rect.x0)) *
                   w.n];
  }
};

// Points along the tile's border: the corners bound a projective image; the points between
// them follow a curved one closely enough for the tap margin to cover the rest.
constexpr int border_points = 8;

template <class W> Window read_window(const W &w, const geom::IntRect &tile) {
  // The whole region is the fallback when some border point has no finite source position.
  geom::IntRect reach = w.region;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool all = true;
  for (int k = 0; k <= border_points && all; ++k) {
    const double fx = tile.x0 + double(tile.width()) * k / border_points;
    const double fy = tile.y0 + double(tile.height()) * k / border_points;
    for (const auto &[cx, cy] : {std::pair{fx, double(tile.y0)},
                                 {fx, double(tile.y1)},
                                 {double(tile.x0), fy},
                                 {double(tile.x1), fy}}) {
      const auto p = w.to_source(cx, cy);
      if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) {
        all = false;
        break;
      }
      x0 = std::min(x0, p->x), y0 = std::min(y0, p->y);
      x1 = std::max(x1, p->x), y1 = std::max(y1, p->y);
    }
  }
  if (all) {
    // Clamping to 2e9 keeps the cast defined and leaves room in int32 for adding the tap margin.
    const auto clampi = [](double v) { return std::int32_t(std::clamp(v, -2.0e9, 2.0e9)); };
    reach = raster::intersect(
        w.region, {clampi(std::floor(x0)) - tap_margin, clampi(std::floor(y0)) - tap_margin,
                   clampi(std::ceil(x1)) + tap_margin, clampi(std::ceil(y1)) + tap_margin});
  }
  Window window{reach, {}};
  if (reach.empty()) {
    // With a zero rectangle, at() answers each request with fill and does not touch the empty
    // values.
    window.rect = {};
    return window;
  }
  window.values = raster::read_rect_f32(w.source, reach);
  // Alpha is the last sample of a pixel. Averaging colour multiplied by it stops the colour of
  // transparent pixels from bleeding into their neighbours.
  if (w.alpha)
    for (std::size_t i = 0; i < window.values.size(); i += w.n)
      for (std::size_t k = 0; k + 1 < w.n; ++k)
        window.values[i + k] *= window.values[i + w.n - 1];
  return window;
}

// One output pixel from the source position (sx, sy), still premultiplied.
template <class W>
void sample(const W &w, const Window &window, double sx, double sy, float *out) noexcept {
  if (w.interpolation == WarpInterpolation::Nearest) {
    // Pixel centres lie at +0.5, so floor finds the pixel that contains the position.
    const float *v = window.at(w, std::int32_t(std::floor(sx)), std::int32_t(std::floor(sy)));
    std::copy_n(v, w.n, out);
    return;
  }
  // Shifts to coordinates where pixel centres are whole numbers. For sx = 10.75, fx is 10.25, so
  // bilinear mixes pixels 10 and 11 with weights 0.75 and 0.25.
  const double fx = sx - 0.5, fy = sy - 0.5;
  const auto ix = std::int32_t(std::floor(fx)), iy = std::int32_t(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  std::array<float, 4> wx{}, wy{};
  std::int32_t first = 0, taps = 2;
  if (w.interpolation == WarpInterpolation::Bilinear) {
    wx = {float(1 - tx), float(tx), 0, 0};
    wy = {float(1 - ty), float(ty), 0, 0};
  } else {
    // The cubic taps run from one pixel before ix to two after it. At tx = 0.5 the weights are
    // -0.0625, 0.5625, 0.5625 and -0.0625, which sum to one.
    first = -1, taps = 4;
    for (int k = 0; k < 4; ++k) {
      wx[k] = keys_weight(tx - (k - 1));
      wy[k] = keys_weight(ty - (k - 1));
    }
  }
  std::fill(out, out + w.n, 0.0f);
  for (std::int32_t j = 0; j < taps; ++j)
    for (std::int32_t i = 0; i < taps; ++i) {
      const float weight = wx[i] * wy[j];
      const float *v = window.at(w, ix + first + i, iy + first + j);
      for (std::size_t k = 0; k < w.n; ++k)
        out[k] += weight * v[k];
    }
}

template <class W> void unpremultiply(const W &w, float *pixel) noexcept {
  if (!w.alpha)
    return;
  // The negative cubic weights can push alpha outside 0 to 1, so it is clamped before it divides
  // the colour.
  const float a = std::clamp(pixel[w.n - 1], 0.0f, 1.0f);
  pixel[w.n - 1] = a;
  // At zero alpha the colour cannot be recovered, so the default pixel's stored colour is used.
  for (std::size_t k = 0; k + 1 < w.n; ++k)
    pixel[k] = a > 0 ? pixel[k] / a : w.plain[k];
}

template <class W> void warp_tile(const W &w, const raster::TileUpdate &t) {
  const Window window = read_window(w, t.inner);
  // Beyond this frame the taps would meet nothing but the default pixel, so sampling can be
  // skipped.
  const geom::IntRect far{w.region.x0 - tap_margin, w.region.y0 - tap_margin,
                          w.region.x1 + tap_margin, w.region.y1 + tap_margin};
  float *pixel = t.values.data();
  for (std::int32_t y = t.inner.y0; y < t.inner.y1; ++y)
    for (std::int32_t x = t.inner.x0; x < t.inner.x1; ++x, pixel += w.n) {
      const auto p = w.to_source(x + 0.5, y + 0.5);
      // Written as a negated range test so that NaN coordinates also take the default pixel and do
      // not reach the integer casts in sample.
      if (!p || !(p->x >= far.x0 && p->x < far.x1 && p->y >= far.y0 && p->y < far.y1)) {
        std::copy_n(w.plain.data(), w.n, pixel);
        continue;
      }
      sample(w, window, p->x, p->y, pixel);
      unpremultiply(w, pixel);
    }
}

} // namespace

// Divides the adjugate by the determinant. The first-row cofactors c00 to c02 serve twice: they
// give the determinant and form the first column of the inverse. A determinant that is not finite
// or is below 1e-300 in size gives no result.
std::optional<Matrix3> invert_matrix(const Matrix3 &m) noexcept {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8],
               c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!std::isfinite(det) || std::fabs(det) < 1e-300)
    return std::nullopt;
  const double k = 1 / det;
  return Matrix3{c00 * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
                 c01 * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
                 c02 * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
}

// Row-major product a times b. As apply treats points as columns, the result applies b first and
// then a.
Matrix3 multiply_matrices(const Matrix3 &a, const Matrix3 &b) noexcept {
  Matrix3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return out;
}

namespace {

template <class Map>
std::expected<raster::Surface, raster::SurfaceAllocError>
warp_core(const raster::Surface &source, const geom::IntRect &source_region,
          const geom::IntRect &bounds, const Map &to_source, WarpInterpolation interpolation) {
  raster::Surface out = raster::new_surface(source.format);
  out.default_pixel = source.default_pixel;
  // With nothing to read or to draw, the result is a surface that carries just the format and
  // default pixel.
  if (source_region.empty() || bounds.empty())
    return out;
  // The area is computed in double because the int32 product could overflow; the limit is 2^31
  // pixels.
  if (double(bounds.width()) * double(bounds.height()) > 2147483648.0)
    return std::unexpected(raster::SurfaceAllocError::too_large());
  Warp<Map> w{source,
              source_region,
              to_source,
              interpolation,
              source.format.samples_per_pixel(),
              source.format.alpha};
  const std::vector<float> plain = raster::default_pixel_f32(source);
  std::copy_n(plain.begin(), std::min(plain.size(), max_samples), w.plain.begin());
  w.fill = w.plain;
  // Window values are premultiplied, so the pixel that replaces missing taps has to be as well.
  if (w.alpha)
    for (std::size_t k = 0; k + 1 < w.n; ++k)
      w.fill[k] *= w.plain[w.n - 1];
  const auto done = raster::update_tiles_parallel(
      out, bounds, [&](const raster::TileUpdate &t) { warp_tile(w, t); }, {false, true, 0});
  if (!done)
    return std::unexpected(done.error());
  return out;
}

} // namespace

std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_projective(const raster::Surface &source, const geom::IntRect &source_region,
                        const Matrix3 &matrix, WarpInterpolation interpolation) {
  // Tested before the matrix is inverted, so an empty region succeeds even with a singular matrix.
  // The map passed here is not called.
  if (source_region.empty())
    return warp_core(
        source, source_region, {}, [](double, double) { return std::optional<Point>(); },
        interpolation);
  // The matrix leads from source to output: it is used as given for the output bounds and inverted
  // for sampling.
  const auto inverse = invert_matrix(matrix);
  const auto bounds = mapped_bounds(matrix, source_region);
  // A singular matrix and bounds that cannot be represented are both reported as too_large.
  if (!inverse || !bounds)
    return std::unexpected(raster::SurfaceAllocError::too_large());
  const auto to_source = [m = *inverse](double x, double y) { return apply(m, x, y); };
  return warp_core(source, source_region, *bounds, to_source, interpolation);
}

// The caller gives the output bounds and a map from output to source positions. A position without
// a result becomes the default pixel.
std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_mapped(const raster::Surface &source, const geom::IntRect &source_region,
                    const geom::IntRect &bounds, const PositionMap &to_source,
                    WarpInterpolation interpolation) {
  const auto map = [&](double x, double y) -> std::optional<Point> {
    const auto p = to_source(x, y);
    if (!p)
      return std::nullopt;
    return Point{(*p)[0], (*p)[1]};
  };
  return warp_core(source, source_region, bounds, map, interpolation);
}

} // namespace algo
