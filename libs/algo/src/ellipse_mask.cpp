/*
 * Rasterises the ellipse inscribed in a rectangle into a tiled 8-bit greyscale mask, clipped to
 * given bounds. row_span first works out for each row which pixels are surely full, which may be
 * partly covered and which are empty, so the costly coverage test runs mainly near the outline.
 * fill_tile then reads those finished spans to build tiles, sharing one full tile among those
 * wholly inside and returning null for those without coverage. ellipse_mask runs both passes in
 * parallel and stores the tiles afterwards on the calling thread.
 */
#include "algo/ellipse_mask.hpp"

#include "base/parallel.hpp"
#include "raster/tile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace algo {
namespace {

struct Ellipse {
  float cx = 0, cy = 0, rx = 0, ry = 0;

  bool inside(float px, float py) const noexcept {
    const float u = (px - cx) / rx;
    const float v = (py - cy) / ry;
    return u * u + v * v <= 1;
  }
  // An ellipse is convex, so a pixel square whose four corners are inside lies wholly inside.
  bool corners_inside(std::int32_t x, std::int32_t y) const noexcept {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    return inside(fx, fy) && inside(fx + 1, fy) && inside(fx, fy + 1) && inside(fx + 1, fy + 1);
  }
  // Counts covered points out of 16. Without antialiasing the pixel centre alone decides between 0
  // and 16; otherwise the points form a 4 by 4 grid centred in the pixel's sixteen sub-squares.
  int coverage(std::int32_t x, std::int32_t y, bool antialias) const noexcept {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!antialias)
      return inside(fx + 0.5f, fy + 0.5f) ? 16 : 0;
    if (corners_inside(x, y))
      return 16;
    constexpr float kOffsets[] = {0.125f, 0.375f, 0.625f, 0.875f};
    int n = 0;
    for (const float sy : kOffsets)
      for (const float sx : kOffsets)
        n += inside(fx + sx, fy + sy) ? 1 : 0;
    return n;
  }
};

constexpr color::PixelFormat kMaskFormat{color::ColorMode::Grayscale, color::SampleFormat::U8,
                                         false};

// Indexed by the count from Ellipse::coverage, hence 17 entries for 0 to 16; 8 covered points give
// 128.
constexpr std::array<std::uint8_t, 17> kCoverageByte{0,   16,  32,  48,  64,  80,  96,  112, 128,
                                                     143, 159, 175, 191, 207, 223, 239, 255};

// Casting a double outside the target range is undefined behaviour, so values are clamped first
// and NaN becomes 0.
std::int32_t to_i32(double v) noexcept {
  if (!(v == v))
    return 0;
  return static_cast<std::int32_t>(
      std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Splits row y into half-open ranges: the outer one holds every pixel with coverage, the inner one
// those fully covered. The fallback makes the outer range the whole width and the inner one empty,
// which is slower in fill_tile but gives the same pixels.
EllipseRowSpan row_span(std::int32_t y, const Ellipse &e, const geom::IntRect &area,
                        bool antialias) {
  const EllipseRowSpan fallback{area.x0, area.x1, area.x1, area.x1};
  const double cy = e.cy, rx = e.rx, ry = e.ry, cx = e.cx;
  // far and near are the distances from the centre line to the row's farther and nearer edge. With
  // cy = 10 and y = 12 they are 3 and 2; a row containing the centre line has near 0.
  const double far = std::max(std::fabs(y - cy), std::fabs(y + 1 - cy));
  const double near = cy < y ? y - cy : cy > y + 1 ? cy - (y + 1) : 0.0;
  const double outer_q = 1 - (near / ry) * (near / ry);
  const double inner_q = 1 - (far / ry) * (far / ry);
  // The ellipse is widest at the near edge and narrowest at the far one. With rx = 10, ry = 5 and
  // distances 2 and 3, wo is about 9.17 and wi is 8. A wi of -1 means the row has no inner part.
  const double wo = outer_q >= 0 ? std::max(0.0, rx * std::sqrt(outer_q)) : 0.0;
  const double wi = inner_q >= 0 ? rx * std::sqrt(inner_q) : -1.0;
  const double margin = 2 + 0.001 * rx;
  if (!std::isfinite(wo) || !std::isfinite(margin) || !std::isfinite(wi))
    return fallback;
  const auto clampx = [&](double v) { return std::clamp(to_i32(v), area.x0, area.x1); };
  EllipseRowSpan s;
  // The margin widens the outer range and shrinks the inner one. Continuing the example with cx =
  // 20, the margin is 2.01, the outer range 8 to 32 and the inner one 15 to 25, ends excluded.
  s.outer_start = clampx(std::floor(cx - wo - margin));
  s.outer_end = clampx(std::floor(cx + wo + margin) + 1);
  s.inner_start = s.inner_end = s.outer_end;
  if (wi >= 0) {
    s.inner_start = clampx(std::ceil(cx - wi + margin));
    s.inner_end = clampx(std::floor(cx + wi - margin));
    // An empty inner range is parked at outer_end, so the first test call in fill_tile covers the
    // whole outer range and the second covers nothing.
    if (s.inner_start >= s.inner_end)
      s.inner_start = s.inner_end = s.outer_end;
  }
  // The spans come from double arithmetic while coverage uses float, so the pixels at the range
  // ends are checked with the real test, and a disagreement falls back to testing the whole row.
  if (s.outer_start > area.x0 && e.coverage(s.outer_start - 1, y, antialias) != 0)
    return fallback;
  if (s.outer_end < area.x1 && e.coverage(s.outer_end, y, antialias) != 0)
    return fallback;
  if (s.inner_start < s.inner_end) {
    const auto full = [&](std::int32_t x) {
      return antialias ? e.corners_inside(x, y)
                       : e.inside(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    };
    if (!full(s.inner_start) || !full(s.inner_end - 1))
      return fallback;
  }
  return s;
}

raster::TilePtr fill_tile(std::int32_t tx, std::int32_t ty, const geom::IntRect &area,
                          const std::vector<EllipseRowSpan> &spans, const Ellipse &e,
                          bool antialias, const raster::TilePtr &full) {
  const geom::IntRect t = raster::tile_rect(tx, ty);
  const geom::IntRect c = raster::intersect(t, area);
  const auto span_of = [&](std::int32_t y) { return spans[static_cast<std::size_t>(y - area.y0)]; };
  // The shared full tile fits only a tile that lies completely within the area and whose rows are
  // all inner range.
  if (c == t) {
    bool all = true;
    for (std::int32_t y = t.y0; y < t.y1 && all; ++y)
      all = span_of(y).inner_start <= t.x0 && span_of(y).inner_end >= t.x1;
    if (all)
      return full;
  }
  std::shared_ptr<raster::Tile> bytes;
  // The buffer is created at the first covered pixel, so a tile without coverage comes back null
  // and gets no entry in the mask.
  const auto put = [&](std::int32_t x, std::int32_t y, std::uint8_t b) {
    if (!bytes) {
      const std::uint8_t clear = 0;
      bytes = raster::filled_tile_buffer(kMaskFormat, {&clear, 1});
    }
    bytes->bytes()[static_cast<std::size_t>(y - t.y0) * 256 + static_cast<std::size_t>(x - t.x0)] =
        b;
  };
  for (std::int32_t y = c.y0; y < c.y1; ++y) {
    const EllipseRowSpan s = span_of(y);
    for (std::int32_t x = std::max(s.inner_start, c.x0); x < std::min(s.inner_end, c.x1); ++x)
      put(x, y, 255);
    const auto test = [&](std::int32_t from, std::int32_t to) {
      for (std::int32_t x = std::max(from, c.x0); x < std::min(to, c.x1); ++x)
        if (const int n = e.coverage(x, y, antialias); n > 0)
          put(x, y, kCoverageByte[static_cast<std::size_t>(n)]);
    };
    test(s.outer_start, s.inner_start);
    test(s.inner_end, s.outer_end);
  }
  return bytes;
}

} // namespace

raster::Surface ellipse_mask(const geom::IntRect &shape, const geom::IntRect &bounds,
                             bool antialias) {
  raster::Surface mask = raster::new_surface(kMaskFormat);
  const geom::IntRect area = raster::intersect(shape, bounds);
  if (area.empty())
    return mask;
  // Built from the whole shape, not from area, so bounds cut the ellipse off instead of squeezing
  // it.
  const Ellipse e{(static_cast<float>(shape.x0) + static_cast<float>(shape.x1)) / 2,
                  (static_cast<float>(shape.y0) + static_cast<float>(shape.y1)) / 2,
                  (static_cast<float>(shape.x1) - static_cast<float>(shape.x0)) / 2,
                  (static_cast<float>(shape.y1) - static_cast<float>(shape.y0)) / 2};
  std::vector<EllipseRowSpan> spans(static_cast<std::size_t>(area.height()));
  // Rows and tiles are wanted whole: no cancel check.
  (void)base::parallel_bands(area.y0, area.y1, 64, [&](std::int64_t b, std::int64_t end) {
    for (std::int64_t y = b; y < end; ++y)
      spans[static_cast<std::size_t>(y - area.y0)] =
          row_span(static_cast<std::int32_t>(y), e, area, antialias);
  });
  const float one = 1.0f;
  const raster::TilePtr full = raster::pixels_from_f32(mask, {&one, 1});
  const raster::TileRange range = raster::tile_range(area);
  // tx1 is inclusive, hence the + 1. Index i maps to tiles row by row: with 3 columns, i = 4 is
  // the second tile of the second row.
  const std::int64_t columns = std::int64_t{range.tx1} - range.tx0 + 1;
  std::vector<raster::TilePtr> tiles(range.count());
  (void)base::parallel_bands(0, static_cast<std::int64_t>(tiles.size()), 1,
                             [&](std::int64_t b, std::int64_t end) {
                               for (std::int64_t i = b; i < end; ++i)
                                 tiles[static_cast<std::size_t>(i)] =
                                     fill_tile(static_cast<std::int32_t>(range.tx0 + i % columns),
                                               static_cast<std::int32_t>(range.ty0 + i / columns),
                                               area, spans, e, antialias, full);
                             });
  for (std::size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i])
      mask.tiles[{static_cast<std::int32_t>(range.tx0 + static_cast<std::int64_t>(i) % columns),
                  static_cast<std::int32_t>(range.ty0 + static_cast<std::int64_t>(i) / columns)}] =
          std::move(tiles[i]);
  return mask;
}

} // namespace algo
