#include "compose/reduced.hpp"

#include "compose/layer_pixels.hpp"
#include "compose/merged.hpp"
#include "compose/render_driver.hpp"
#include "compose/render_entry.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace compose {
namespace {

constexpr std::int64_t kBandPixels = 8388608;
constexpr std::uint32_t kMaxFactor = 0x100000;
constexpr std::int64_t kThumbnailReducePixels = 0x1000000;

std::int32_t sat32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) noexcept { return -floor_div(-a, b); }

// Output size along one axis: never more than the source, 1 for a request of 0.
std::int64_t output_extent(std::uint32_t requested, std::int64_t source) noexcept {
  if (requested == 0)
    return 1;
  return std::min<std::int64_t>(requested, std::max<std::int64_t>(source, 1));
}

// The source span [begin, end) of output cells [c0, c1) when o cells cover s source pixels.
std::int64_t cell_begin(std::int64_t c, std::int64_t s, std::int64_t o) noexcept {
  return c * s / o;
}
std::int64_t cell_end(std::int64_t c, std::int64_t s, std::int64_t o) noexcept {
  return std::min(s, std::max((c + 1) * s / o, c * s / o + 1));
}

// The first output cell whose box holds source offset p, and the end cell for an end offset q.
std::int64_t first_cell(std::int64_t p, std::int64_t s, std::int64_t o) noexcept {
  const std::int64_t n = o * (p + 1) - 1;
  return n <= 0 ? 0 : n / s;
}
std::int64_t end_cell(std::int64_t q, std::int64_t s, std::int64_t o) noexcept {
  const std::int64_t n = o * q - 1;
  return (n <= 0 ? 0 : n / s) + 1;
}

std::vector<std::uint32_t> cell_map(std::int64_t s, std::int64_t o) {
  std::vector<std::uint32_t> map(static_cast<std::size_t>(s));
  for (std::int64_t c = 0; c < o; ++c)
    for (std::int64_t j = cell_begin(c, s, o); j < cell_end(c, s, o); ++j)
      map[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(c);
  return map;
}

bool has_effects_or_vector_mask(const doc::Layer &layer) {
  if (effects_active(layer))
    return true;
  if (layer.vector_mask && layer.vector_mask->enabled &&
      std::ranges::any_of(layer.vector_mask->path.subpaths,
                          [](const doc::Subpath &s) { return !s.knots.empty(); }))
    return true;
  if (const auto *children = doc::children_of(layer))
    return std::ranges::any_of(*children, has_effects_or_vector_mask);
  return false;
}

// One pixel's bytes; the usual sizes copy without a library call.
void copy_pixel(std::uint8_t *to, const std::uint8_t *from, std::size_t bpp) noexcept {
  switch (bpp) {
  case 1:
    *to = *from;
    return;
  case 2:
    std::memcpy(to, from, 2);
    return;
  case 4:
    std::memcpy(to, from, 4);
    return;
  case 8:
    std::memcpy(to, from, 8);
    return;
  case 16:
    std::memcpy(to, from, 16);
    return;
  default:
    std::memcpy(to, from, bpp);
  }
}

void downsample_optional(std::optional<raster::Surface> &surface, std::uint32_t f) {
  if (surface)
    surface = downsample_surface(*surface, f);
}

} // namespace

std::int32_t band_rows(std::int64_t width) noexcept {
  if (width > kBandPixels)
    return 256;
  return static_cast<std::int32_t>(((kBandPixels / std::max<std::int64_t>(width, 1)) + 255) &
                                   0x1FFFF00);
}

RgbaImage render_view(const doc::Document &document, const geom::IntRect &source,
                      std::uint32_t requested_width, std::uint32_t requested_height,
                      const std::optional<geom::IntRect> &window) {
  const std::int64_t sw = std::max<std::int64_t>(0, std::int64_t{source.x1} - source.x0);
  const std::int64_t sh = std::max<std::int64_t>(0, std::int64_t{source.y1} - source.y0);
  const std::int64_t ow = output_extent(requested_width, sw);
  const std::int64_t oh = output_extent(requested_height, sh);
  if (sw == 0 || sh == 0) {
    if (window)
      return {{}, {}};
    return new_rgba_image({0, 0, sat32(ow), sat32(oh)});
  }
  std::int64_t x0 = 0, x1 = ow, y0 = 0, y1 = oh;
  if (window) {
    const std::int64_t wx0 = std::max(window->x0, source.x0), wx1 = std::min(window->x1, source.x1);
    const std::int64_t wy0 = std::max(window->y0, source.y0), wy1 = std::min(window->y1, source.y1);
    if (wx0 >= wx1 || wy0 >= wy1)
      return {{}, {}};
    x0 = first_cell(wx0 - source.x0, sw, ow);
    x1 = end_cell(wx1 - source.x0, sw, ow);
    y0 = first_cell(wy0 - source.y0, sh, oh);
    y1 = end_cell(wy1 - source.y0, sh, oh);
  }
  const geom::IntRect out_rect{sat32(x0), sat32(y0), sat32(x1), sat32(y1)};
  const geom::IntRect span{
      sat32(source.x0 + cell_begin(x0, sw, ow)), sat32(source.y0 + cell_begin(y0, sh, oh)),
      sat32(source.x0 + cell_end(x1 - 1, sw, ow)), sat32(source.y0 + cell_end(y1 - 1, sh, oh))};
  if (ow == sw && oh == sh) {
    RgbaImage same = render_document(document, span, kDefaultRenderTile);
    same.rect = out_rect;
    return same;
  }
  const std::vector<std::uint32_t> colmap = cell_map(sw, ow), rowmap = cell_map(sh, oh);
  const auto nc = static_cast<std::size_t>(x1 - x0);
  RgbaImage acc = new_rgba_image(out_rect);
  const std::unique_ptr<CompositeContext> context = new_render_context(document);
  const std::int32_t rows = band_rows(span.width());
  for (std::int64_t top = span.y0; top < span.y1; top += rows) {
    const geom::IntRect band_rect{span.x0, sat32(top), span.x1,
                                  sat32(std::min<std::int64_t>(top + rows, span.y1))};
    const RgbaImage band = render_core(document, band_rect, kDefaultRenderTile, *context);
    if (band.pixels.empty())
      continue;
    const std::int64_t r0 = rowmap[static_cast<std::size_t>(band_rect.y0 - source.y0)];
    const std::int64_t r1 = rowmap[static_cast<std::size_t>(band_rect.y1 - 1 - source.y0)];
    const std::size_t bw = band.width();
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(r0, r1 + 1, 1, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t v = begin; v < end; ++v) {
        Pixel *row = acc.pixels.data() + static_cast<std::size_t>(v - y0) * nc;
        const std::int64_t s0 =
            std::max<std::int64_t>(cell_begin(v, sh, oh) + source.y0, band_rect.y0);
        const std::int64_t s1 =
            std::min<std::int64_t>(cell_end(v, sh, oh) + source.y0, band_rect.y1);
        for (std::int64_t sy = s0; sy < s1; ++sy) {
          const Pixel *src = band.pixels.data() + static_cast<std::size_t>(sy - band_rect.y0) * bw;
          for (std::size_t j = 0; j < bw; ++j) {
            const Pixel &p = src[j];
            const std::size_t o = colmap[static_cast<std::size_t>(span.x0 - source.x0) + j] -
                                  static_cast<std::size_t>(x0);
            row[o][0] += p[0] * p[3];
            row[o][1] += p[1] * p[3];
            row[o][2] += p[2] * p[3];
            row[o][3] += p[3];
          }
        }
      }
    });
  }
  for (std::size_t n = 0; n < acc.height(); ++n)
    for (std::size_t c = 0; c < nc; ++c) {
      Pixel &p = acc.pixels[n * nc + c];
      const float a = p[3];
      if (!(a > 0)) {
        p = {0, 0, 0, 0};
        continue;
      }
      const std::int64_t cx = x0 + static_cast<std::int64_t>(c),
                         cy = y0 + static_cast<std::int64_t>(n);
      const std::int64_t area =
          std::max<std::int64_t>(1, (cell_end(cx, sw, ow) - cell_begin(cx, sw, ow)) *
                                        (cell_end(cy, sh, oh) - cell_begin(cy, sh, oh)));
      p = {p[0] / a, p[1] / a, p[2] / a, a / static_cast<float>(area)};
    }
  return acc;
}

RgbaImage render_view_window(const doc::Document &document, std::uint32_t requested_width,
                             std::uint32_t requested_height, const geom::IntRect &window) {
  return render_view(document, doc::canvas_rect(document), requested_width, requested_height,
                     window);
}

RgbaImage render_thumbnail(const doc::Document &document, std::uint32_t max_side) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  const std::int64_t w = canvas.x1, h = canvas.y1;
  const std::int64_t longest = std::max<std::int64_t>({w, h, 1});
  const float scale = std::min(static_cast<float>(max_side) / static_cast<float>(longest), 1.0f);
  const auto extent = [scale](std::int64_t side) -> std::uint32_t {
    if (side == 0)
      return 1;
    const float v = std::round(static_cast<float>(side) * scale);
    return static_cast<std::uint32_t>(std::clamp(v, 1.0f, 4294967295.0f));
  };
  const std::uint32_t ow = extent(document.size.width == 0 ? 0 : w);
  const std::uint32_t oh = extent(document.size.height == 0 ? 0 : h);
  const std::uint64_t twice =
      std::min<std::uint64_t>(2ull * std::max<std::uint32_t>(max_side, 1), 4294967295ull);
  const auto k = static_cast<std::uint32_t>(static_cast<std::uint64_t>(longest) / twice);
  const std::uint64_t pixels = std::uint64_t{document.size.width} * document.size.height;
  if (k >= 2 && pixels > kThumbnailReducePixels && no_layer_has_effects(document)) {
    const doc::Document reduced = reduced_document_copy(document, k);
    return render_view(reduced, doc::canvas_rect(reduced), ow, oh);
  }
  return render_view(document, {0, 0, sat32(w), sat32(h)}, ow, oh);
}

Rgba8Image thumbnail_rgba8(const doc::Document &document, std::uint32_t max_side) {
  return rgba_f32_to_rgba8(render_thumbnail(document, max_side));
}

raster::Surface downsample_surface(const raster::Surface &surface, std::uint32_t f) {
  if (f < 2)
    return surface;
  raster::Surface out = raster::new_surface(surface.format);
  out.default_pixel = surface.default_pixel;
  const geom::IntRect b = raster::content_bounds(surface);
  if (b.empty())
    return out;
  const std::int64_t k = std::min(f, kMaxFactor);
  const std::int64_t x0 = floor_div(b.x0, k), y0 = floor_div(b.y0, k);
  const std::int64_t x1 = ceil_div(b.x1, k), y1 = ceil_div(b.y1, k);
  const auto width = static_cast<std::size_t>(std::max<std::int64_t>(0, x1 - x0));
  const std::size_t bpp = surface.format.bytes_per_pixel();
  const std::uint8_t *outside = surface.default_pixel.data();
  const std::int32_t read_x0 = sat32(x0 * k);
  const std::int64_t read_width = std::int64_t{sat32(x1 * k)} - read_x0;
  // Output rows in bands of one row of tiles: each band's rows are sampled on the pool straight
  // from the source tiles, then the band is written at once.
  std::vector<std::uint8_t> band;
  for (std::int64_t top = y0; top < y1;) {
    const std::int64_t bottom = std::min(y1, (floor_div(top, 256) + 1) * 256);
    band.resize(width * static_cast<std::size_t>(bottom - top) * bpp);
    // No cancel check, so every band runs: the result is always true.
    (void)base::parallel_bands(top, bottom, 16, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t y = begin; y < end; ++y) {
        std::uint8_t *row = band.data() + static_cast<std::size_t>(y - top) * width * bpp;
        const std::int32_t sy = sat32(y * k);
        // A source row beyond the 32-bit plane holds nothing but the default pixel.
        const bool inside = sat32(y * k + 1) > sy;
        raster::TileKey key{};
        const raster::Tile *tile = nullptr;
        bool looked = false;
        for (std::size_t i = 0; i < width; ++i) {
          const std::int64_t offset = static_cast<std::int64_t>(i) * k;
          const std::uint8_t *pixel = outside;
          if (inside && offset < read_width) {
            const auto sx = static_cast<std::int32_t>(read_x0 + offset);
            const raster::TileKey at = raster::tile_key_of(sx, sy);
            if (!looked || at != key) {
              key = at;
              tile = raster::find_tile(surface, key);
              looked = true;
            }
            if (tile)
              pixel = tile->bytes().data() + raster::pixel_index_in_tile(sx, sy) * bpp;
          }
          copy_pixel(row + i * bpp, pixel, bpp);
        }
      }
    });
    raster::write_rect_interleaved(out, {sat32(x0), sat32(top), sat32(x1), sat32(bottom)}, band);
    top = bottom;
  }
  return out;
}

void downsample_layer(doc::Layer &layer, std::uint32_t f) {
  if (layer.mask)
    layer.mask->surface = downsample_surface(layer.mask->surface, f);
  if (layer.fill_cache)
    layer.fill_cache->second = downsample_surface(layer.fill_cache->second, f);
  if (auto *raster_content = std::get_if<doc::RasterContent>(&layer.content)) {
    raster_content->surface = downsample_surface(raster_content->surface, f);
  } else if (auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    if (group->artboard) {
      geom::IntRect &r = group->artboard->rect;
      const std::int64_t k = std::max<std::uint32_t>(f, 1);
      r = {sat32(ceil_div(r.x0, k)), sat32(ceil_div(r.y0, k)), sat32(ceil_div(r.x1, k)),
           sat32(ceil_div(r.y1, k))};
    }
    for (doc::Layer &child : group->children)
      downsample_layer(child, f);
  } else if (auto *text = std::get_if<doc::TextContent>(&layer.content)) {
    downsample_optional(text->cache, f);
  } else if (auto *shape = std::get_if<doc::ShapeContent>(&layer.content)) {
    downsample_optional(shape->cache, f);
  } else if (auto *smart = std::get_if<doc::SmartContent>(&layer.content)) {
    downsample_optional(smart->cache, f);
    if (smart->filter_mask)
      smart->filter_mask->surface = downsample_surface(smart->filter_mask->surface, f);
    const double inv = 1.0 / static_cast<double>(std::max<std::uint32_t>(f, 1));
    for (double &m : smart->transform.m)
      m *= inv;
    if (smart->perspective)
      for (geom::Point &p : *smart->perspective) {
        p.x *= inv;
        p.y *= inv;
      }
  }
}

doc::Document reduced_document_copy(const doc::Document &document, std::uint32_t f) {
  doc::Document copy = document;
  if (f < 2)
    return copy;
  copy.size = {static_cast<std::uint32_t>(ceil_div(document.size.width, f)),
               static_cast<std::uint32_t>(ceil_div(document.size.height, f))};
  // Layers reduce independently of one another (their sources are only read).
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(copy.layers.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i < end; ++i)
                                 downsample_layer(copy.layers[static_cast<std::size_t>(i)], f);
                             });
  for (doc::Channel &channel : copy.channels)
    channel.surface = downsample_surface(channel.surface, f);
  if (copy.selection)
    copy.selection->surface = downsample_surface(copy.selection->surface, f);
  if (copy.quick_mask)
    copy.quick_mask->surface = downsample_surface(copy.quick_mask->surface, f);
  return copy;
}

bool no_layer_has_effects(const doc::Document &document) {
  return std::ranges::none_of(document.layers, has_effects_or_vector_mask);
}

} // namespace compose
