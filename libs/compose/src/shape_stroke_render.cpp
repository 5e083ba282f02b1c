#include "compose/shape_stroke_render.hpp"

#include "compose/painted_bounds.hpp"
#include "compose/render_context_fingerprint.hpp"
#include "key_bytes.hpp"
#include "shape_fields.hpp"

#include "base/budget_cache.hpp"
#include "base/parallel.hpp"
#include "base/saturating.hpp"
#include "doc/debug_text.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "raster/tile.hpp"
#include "vector/shape_render.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace compose {
namespace {

using namespace key_bytes;

constexpr std::size_t kMaxEntries = 32;
constexpr std::uint64_t kMaxBytes = 0x10000000;

struct StoredParts {
  ShapeParts parts;
  std::optional<raster::Surface> stored; // keeps the stored tiles' identities from being reused
};

using Cache = base::BudgetCache<std::uint64_t, StoredParts>;

Cache &cache() {
  static Cache instance(
      {base::Eviction::LeastRecentlyUsed, kMaxBytes, kMaxEntries, /*keep_oversize=*/false});
  return instance;
}

void put_stroke(std::string &out, const doc::ShapeStroke &s) {
  put(out, s.width);
  put_text(out, doc::debug_text(s.paint));
  put(out, s.opacity);
  put(out, static_cast<std::uint8_t>(s.align));
  put(out, static_cast<std::uint8_t>(s.cap));
  put(out, static_cast<std::uint8_t>(s.join));
  put(out, s.miter_limit);
  put(out, static_cast<std::uint64_t>(s.dashes.size()));
  for (float d : s.dashes)
    put(out, d);
  put(out, s.dash_offset);
}

void put_live(std::string &out, const doc::LiveShape &live) {
  put(out, static_cast<std::uint64_t>(live.shape.index()));
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, doc::LiveShape::Line>) {
          for (double d : {v.from.x, v.from.y, v.to.x, v.to.y, v.weight})
            put(out, d);
        } else {
          for (double d : v.rect)
            put(out, d);
          if constexpr (std::is_same_v<T, doc::LiveShape::Rect>)
            for (double d : v.radii)
              put(out, d);
          if constexpr (std::is_same_v<T, doc::LiveShape::Polygon>) {
            put(out, v.sides);
            put(out, v.star_ratio);
          }
        }
      },
      live.shape);
}

// Every field that changes the two parts' pixels; stored tiles enter by identity.
std::uint64_t shape_key(const doc::ShapeContent &shape, const geom::IntRect &region,
                        color::SampleFormat sample) {
  std::string out;
  for (std::int32_t v : {region.x0, region.y0, region.x1, region.y1})
    put(out, v);
  put(out, static_cast<std::uint64_t>(sample));
  std::string record;
  append_shape_fields(record, shape);
  put_text(out, record);
  put(out, std::uint8_t{255});
  if (shape.cache) {
    const raster::Surface &t = *shape.cache;
    std::string head;
    put(head, static_cast<std::uint8_t>(t.format.mode));
    put(head, static_cast<std::uint8_t>(t.format.sample));
    put(head, static_cast<std::uint8_t>(t.format.alpha));
    for (float v : raster::default_pixel_f32(t))
      put(head, v);
    put_text(out, head);
    put_tiles(out, t);
  }
  return siphash13(out);
}

std::uint64_t tile_bytes(const raster::Surface &surface) {
  std::uint64_t n = 0;
  for (const auto &[key, tile] : surface.tiles)
    n += tile->size();
  return n;
}

// One pixel of the stroke separated from the stored rendering t over fill f (straight RGBA).
void separate(const float *f, const float *t, float *s, bool clamp) {
  if (f[3] >= 0.999f)
    return;
  const float k = std::clamp((t[3] - f[3]) / (1 - f[3]), 0.0f, 1.0f);
  if (s[3] <= 0) {
    std::copy(t, t + 3, s);
  } else if (k > 0.001f) {
    for (int c = 0; c < 3; ++c) {
      const float v = (t[c] * t[3] - f[c] * f[3] * (1 - k)) / k;
      s[c] = clamp ? std::clamp(v, 0.0f, 1.0f) : v;
    }
  }
  s[3] = k;
}

// Rewrites S over the painted area of the stored rendering and of S, in tile-high stripes.
void separate_stored_stroke(const raster::Surface &f, raster::Surface &s, const raster::Surface &t,
                            const geom::IntRect &region, color::SampleFormat sample) {
  const geom::IntRect q = raster::intersect(
      geom::int_rect_union(cached_content_bounds(t), cached_content_bounds(s)), region);
  if (q.empty())
    return;
  const bool clamp = sample != color::SampleFormat::F32;
  const std::size_t width = static_cast<std::size_t>(q.width());
  std::vector<float> fp, sp, tp;
  for (std::int64_t y = q.y0; y < q.y1; y = (y & ~std::int64_t{255}) + 256) {
    const geom::IntRect band{
        q.x0, static_cast<std::int32_t>(y), q.x1,
        static_cast<std::int32_t>(std::min<std::int64_t>(q.y1, (y & ~std::int64_t{255}) + 256))};
    const std::size_t n = 4 * width * static_cast<std::size_t>(band.height());
    fp.resize(n);
    sp.resize(n);
    tp.resize(n);
    raster::read_rect_display_rgba_f32(f, band, fp);
    raster::read_rect_display_rgba_f32(s, band, sp);
    raster::read_rect_display_rgba_f32(t, band, tp);
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(0, band.height(), 16, [&](std::int64_t b, std::int64_t e) {
      for (std::size_t i = static_cast<std::size_t>(b) * width;
           i < static_cast<std::size_t>(e) * width; ++i)
        separate(&fp[4 * i], &tp[4 * i], &sp[4 * i], clamp);
    });
    raster::write_rect_f32(s, band, sp);
  }
}

ShapeParts render_parts(const doc::ShapeContent &shape, const geom::IntRect &region,
                        color::SampleFormat sample) {
  const color::PixelFormat format{color::ColorMode::Rgb, sample, true};
  doc::ShapeContent fill_part = shape;
  fill_part.stroke.reset();
  fill_part.cache.reset();
  doc::ShapeContent stroke_part = shape;
  stroke_part.fill.reset();
  stroke_part.cache.reset();
  ShapeParts parts{vector::rasterize_path_to_surface(fill_part, format, region),
                   vector::rasterize_path_to_surface(stroke_part, format, region)};
  if (shape.cache)
    separate_stored_stroke(parts.fill, parts.stroke, *shape.cache, region, sample);
  return parts;
}

// The two parts with the stored rendering they were separated from, charged for their tiles.
base::Computed<StoredParts> compute_parts(const doc::ShapeContent &shape,
                                          const geom::IntRect &region, color::SampleFormat sample) {
  ShapeParts parts = render_parts(shape, region, sample);
  const std::uint64_t size = tile_bytes(parts.fill) + tile_bytes(parts.stroke);
  return {{std::move(parts), shape.cache}, size};
}

} // namespace

void append_shape_fields(std::string &out, const doc::ShapeContent &shape) {
  put_path(out, shape.path);
  put(out, static_cast<std::uint8_t>(shape.fill.has_value()));
  if (shape.fill)
    put_text(out, doc::debug_text(*shape.fill));
  put(out, static_cast<std::uint8_t>(shape.stroke.has_value()));
  if (shape.stroke)
    put_stroke(out, *shape.stroke);
  put(out, static_cast<std::uint8_t>(shape.live.has_value()));
  if (shape.live)
    put_live(out, *shape.live);
}

std::optional<ShapeParts> render_layer_cpu(const doc::ShapeContent &shape,
                                           const geom::IntRect &region,
                                           color::SampleFormat sample) {
  if (!shape.stroke)
    return std::nullopt;
  const std::uint64_t key = shape_key(shape, region, sample);
  return cache().get_or_compute(key, [&] { return compute_parts(shape, region, sample); })->parts;
}

std::uint64_t purge_shape_stroke_cache() { return cache().purge(); }

} // namespace compose
