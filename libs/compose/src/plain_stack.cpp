#include "plain_stack.hpp"

#include "compose/layer_pixels.hpp"
#include "compose/layer_stack.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/pixel_ops.hpp"

#include "blend_rgba8.hpp"
#include "blend_rows.hpp"
#include "clip_runs.hpp"
#include "doc/mask_coverage.hpp"
#include "normal_rgba8.hpp"
#include "pixel/sample_encoding.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace compose::detail {
namespace {

using color::BlendMode;
using color::ColorMode;
using color::SampleFormat;

bool displayable(const color::PixelFormat &format) noexcept {
  return format.mode == ColorMode::Rgb || format.mode == ColorMode::Grayscale;
}

// Display RGBA of `n` stored pixels of an RGB or grey format, as the surface readout gives them.
void convert_row(const color::PixelFormat &format, const std::uint8_t *src, std::size_t n,
                 Pixel *out) noexcept {
  if (format.sample == SampleFormat::U8 && format.alpha && format.mode == ColorMode::Rgb) {
    float *dst = out->data();
    for (std::size_t i = 0; i < 4 * n; ++i)
      dst[i] = kU8[src[i]];
    return;
  }
  if (format.sample == SampleFormat::U8 && format.alpha && format.mode == ColorMode::Grayscale) {
    for (std::size_t p = 0; p < n; ++p) {
      const float g = kU8[src[2 * p]];
      out[p] = {g, g, g, kU8[src[2 * p + 1]]};
    }
    return;
  }
  const std::size_t b = format.bytes_per_pixel();
  const std::size_t a = format.alpha_index();
  const bool grey = format.mode == ColorMode::Grayscale;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint8_t *px = src + p * b;
    const float alpha = format.alpha ? color::load_sample(px, format.sample, a) : 1.0f;
    const float v0 = color::load_sample(px, format.sample, 0);
    out[p] = grey ? Pixel{v0, v0, v0, alpha}
                  : Pixel{v0, color::load_sample(px, format.sample, 1),
                          color::load_sample(px, format.sample, 2), alpha};
  }
}

bool rgba8(const color::PixelFormat &format) noexcept {
  return format == color::PixelFormat{ColorMode::Rgb, SampleFormat::U8, true};
}

// Whether the layer's stored 8-bit RGBA pixels can blend straight onto the planes: the mode has
// a planar kernel and its fill opacity scales its opacity alone.
bool direct_mode(const PlainLayer &layer) noexcept {
  if (layer.mode == BlendMode::Normal)
    return true;
  return blends_over_rgba8(layer.mode) && (layer.fill >= 1 || !is_fill_special(layer.mode));
}

// Everything the general road would do to this layer, apart from reading and blending its
// pixels, must be a no-op for the layer to count as plain.
std::optional<PlainLayer> plain_layer(const doc::Layer &layer) {
  const auto *content = std::get_if<doc::RasterContent>(&layer.content);
  if (!content || !displayable(content->surface.format) || effects_active(layer) ||
      layer.advanced.knockout != doc::Knockout::None || (layer.excluded_channels & 7) != 0 ||
      !doc::blend_if_is_default(layer.blend_if) || layer.vector_mask || has_feathered_mask(layer))
    return std::nullopt;
  const raster::Surface &surface = content->surface;
  if (surface.default_pixel.size() != surface.format.bytes_per_pixel())
    return std::nullopt;
  PlainLayer plain;
  plain.surface = &surface;
  plain.mask = layer.mask && layer.mask->enabled ? &*layer.mask : nullptr;
  plain.mode = layer.blend;
  plain.opacity = unit_weight(layer.opacity);
  plain.fill = unit_weight(layer.fill_opacity);
  convert_row(surface.format, surface.default_pixel.data(), 1, &plain.outside);
  return plain;
}

// Per-thread working rows, kept between tiles so that the row loop never allocates.
struct Scratch {
  std::vector<Pixel> source;               // one layer's pixels over one tile row
  std::vector<float> coverage;             // one layer's mask over one tile row
  std::vector<const raster::Tile *> tiles; // per layer, the stored tiles of the current band
  std::vector<float> planes;               // the output row as channel planes
  std::vector<std::size_t> active;         // the layers that touch the current band
};

Scratch &scratch() {
  thread_local Scratch s;
  return s;
}

// One layer over one run of a row: its pixels with the mask applied, blended onto `out` by the
// same rule the general road uses for the layer.
void blend_run(const PlainLayer &layer, std::span<Pixel> out, std::span<Pixel> source,
               const float *coverage, std::int32_t x, std::int32_t y) {
  if (coverage)
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i][3] *= coverage[i];
  if (layer.fill >= 1 || !is_fill_special(layer.mode)) {
    blend_row(out, source, layer.mode, layer.opacity * layer.fill, 1, x, y);
    return;
  }
  for (std::size_t i = 0; i < out.size(); ++i)
    if (source[i][3] > 0)
      out[i] =
          composite_pixel_with_fill(layer.mode, out[i], source[i], layer.opacity, layer.fill, 1);
}

} // namespace

std::optional<PlainStack> plain_stack(const doc::Document &document) {
  if (document.mode != ColorMode::Rgb && document.mode != ColorMode::Grayscale)
    return std::nullopt;
  PlainStack stack;
  stack.flags = {false, document.depth == SampleFormat::F32};
  const std::span<const doc::Layer> layers = document.layers;
  std::size_t i = 0;
  while (i < layers.size()) {
    const doc::Layer &base = layers[i];
    const std::size_t end = clip_run_end(layers, i);
    if (base.visible) {
      if (std::ranges::any_of(layers.subspan(i + 1, end - i - 1),
                              [](const doc::Layer &l) { return l.visible; }))
        return std::nullopt;
      std::optional<PlainLayer> plain = plain_layer(base);
      if (!plain)
        return std::nullopt;
      stack.layers.push_back(*plain);
    }
    i = end;
  }
  return stack;
}

void composite_plain_tile(const PlainStack &stack, const geom::IntRect &tile, RgbaImage &image) {
  if (tile.empty())
    return;
  const ScopedThreadFlags flags(stack.flags);
  Scratch &s = scratch();
  const std::size_t w = static_cast<std::size_t>(tile.width());
  const std::size_t iw = image.width();
  s.source.resize(std::max(s.source.size(), w));
  s.planes.resize(std::max(s.planes.size(), 4 * w));
  const Planes planes{s.planes.data(), s.planes.data() + w, s.planes.data() + 2 * w,
                      s.planes.data() + 3 * w};
  const std::int32_t tx0 = tile.x0 >> 8, tx1 = (tile.x1 - 1) >> 8;
  const auto columns = static_cast<std::size_t>(tx1 - tx0 + 1);
  s.tiles.resize(std::max(s.tiles.size(), columns * stack.layers.size()));
  std::int64_t y = tile.y0;
  while (y < tile.y1) {
    // A band: the rows of the tile that lie in one row of stored tiles.
    const auto ty = static_cast<std::int32_t>(y >> 8);
    const std::int64_t band_end = std::min<std::int64_t>(tile.y1, (std::int64_t{ty} + 1) * 256);
    s.active.clear();
    for (std::size_t l = 0; l < stack.layers.size(); ++l) {
      const PlainLayer &layer = stack.layers[l];
      bool stored = false;
      for (std::size_t c = 0; c < columns; ++c) {
        const raster::Tile *t = raster::find_tile(
            *layer.surface, {tx0 + static_cast<std::int32_t>(c), static_cast<std::int32_t>(ty)});
        s.tiles[l * columns + c] = t;
        stored = stored || t;
      }
      // Transparent default pixels leave every pixel they stand for as it is.
      if (stored || layer.outside[3] > 0)
        s.active.push_back(l);
    }
    for (; y < band_end; ++y) {
      const auto row = static_cast<std::int32_t>(y);
      Pixel *out = image.pixels.data() + static_cast<std::size_t>(y - image.rect.y0) * iw +
                   static_cast<std::size_t>(tile.x0 - image.rect.x0);
      // The row goes into planes for the layers blended straight from their bytes, and back
      // for every other layer and at the end. The output row starts unset and stands for
      // transparent until the first layer reads it, so every pixel is written exactly once here.
      bool planar = false;
      bool unset = true;
      for (const std::size_t l : s.active) {
        const PlainLayer &layer = stack.layers[l];
        const float *coverage = nullptr;
        if (layer.mask) {
          doc::mask_coverage(*layer.mask, {tile.x0, row, tile.x1, row + 1}, s.coverage);
          coverage = s.coverage.data();
        }
        const std::size_t b = layer.surface->format.bytes_per_pixel();
        const bool direct = rgba8(layer.surface->format) && direct_mode(layer);
        for (std::size_t c = 0; c < columns; ++c) {
          const std::int64_t cx0 = (std::int64_t{tx0} + static_cast<std::int64_t>(c)) * 256;
          const auto x0 = static_cast<std::int32_t>(std::max<std::int64_t>(tile.x0, cx0));
          const auto x1 = static_cast<std::int32_t>(std::min<std::int64_t>(tile.x1, cx0 + 256));
          const raster::Tile *t = s.tiles[l * columns + c];
          if (!t && !(layer.outside[3] > 0))
            continue;
          const auto at = static_cast<std::size_t>(x0 - tile.x0);
          const auto n = static_cast<std::size_t>(x1 - x0);
          const float *cover = coverage ? coverage + at : nullptr;
          if (t && direct) {
            if (unset)
              std::fill_n(s.planes.data(), 4 * w, 0.0f);
            else if (!planar)
              to_planes(out, w, planes);
            planar = true;
            unset = false;
            const std::uint8_t *bytes =
                t->bytes().data() + raster::pixel_index_in_tile(x0, row) * b;
            if (layer.mode == BlendMode::Normal)
              normal_over_rgba8(planes.at(at), bytes, n, cover, layer.opacity * layer.fill);
            else
              blend_over_rgba8(layer.mode, planes.at(at), bytes, n, cover,
                               layer.opacity * layer.fill);
            continue;
          }
          if (unset)
            std::fill_n(out, w, Pixel{});
          else if (planar)
            from_planes(planes, w, out);
          planar = false;
          unset = false;
          Pixel *source = s.source.data() + at;
          if (t)
            convert_row(layer.surface->format,
                        t->bytes().data() + raster::pixel_index_in_tile(x0, row) * b, n, source);
          else
            std::fill_n(source, n, layer.outside);
          blend_run(layer, {out + at, n}, {source, n}, cover, x0, row);
        }
      }
      if (unset)
        std::fill_n(out, w, Pixel{});
      else if (planar)
        from_planes(planes, w, out);
    }
  }
}

} // namespace compose::detail
