/*
 * Renders one layer to pixels cut to the smallest rectangle holding its visible ones. A copy of
 * the layer is stripped of what ties it to its neighbours, an area that can hold its pixels is
 * chosen, the copy is rendered over that area, and the result is cropped by alpha. An empty area
 * or a fully transparent result gives an empty image, not an error.
 */
#include "io/layer_export_pixels.hpp"

#include "compose/painted_bounds.hpp"
#include "compose/render_driver.hpp"
#include "compose/render_entry.hpp"
#include "raster/surface.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <variant>

namespace io {
namespace {

// The layer as it composites alone onto transparency to give exactly its own masked pixels.
doc::Layer bare_copy(const doc::Layer &layer) {
  doc::Layer bare = layer;
  bare.visible = true;
  bare.opacity = 1;
  bare.blend = doc::BlendMode::Normal;
  bare.clipped = false;
  bare.effects.enabled = false;
  bare.vector_mask.reset();
  bare.blend_if = {};
  bare.excluded_channels = 0;
  bare.advanced = {};
  // A mask switched off is removed; one that is on stays and shapes the exported alpha.
  if (bare.mask && !bare.mask->enabled)
    bare.mask.reset();
  return bare;
}

// Where a pixel layer's pixels can be: its stored tiles, and the whole canvas as well when its
// default pixel is not transparent (a surface filled without tiles).
geom::IntRect painted_area(const raster::Surface &surface, const geom::IntRect &canvas) {
  const geom::IntRect painted = compose::cached_content_bounds(surface);
  // Without alpha the last sample is a color, so the format is tested before `back()` is read as
  // alpha.
  if (!surface.format.alpha || raster::default_pixel_f32(surface).back() > 0)
    return geom::int_rect_union(canvas, painted);
  return painted;
}

// Half-open bounds of the pixels with alpha above zero, in the document's coordinates: for an
// image starting at x 10, painted columns 3 to 5 give x0 3 and x1 6, so 13 to 16.
geom::IntRect alpha_bounds(const compose::RgbaImage &image) {
  const std::size_t width = image.width();
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  for (std::size_t y = 0; y < image.height(); ++y)
    for (std::size_t x = 0; x < width; ++x)
      if (image.pixels[y * width + x][3] > 0) {
        x0 = std::min<std::int64_t>(x0, std::int64_t(x));
        x1 = std::max<std::int64_t>(x1, std::int64_t(x) + 1);
        y0 = std::min<std::int64_t>(y0, std::int64_t(y));
        y1 = std::max<std::int64_t>(y1, std::int64_t(y) + 1);
      }
  // The limits start crossed and stay so when no pixel is painted.
  if (x1 < x0)
    return {};
  return {image.rect.x0 + std::int32_t(x0), image.rect.y0 + std::int32_t(y0),
          image.rect.x0 + std::int32_t(x1), image.rect.y0 + std::int32_t(y1)};
}

// `rect` must lie inside `image.rect`, since the row offsets are taken from it unchecked.
compose::RgbaImage crop(const compose::RgbaImage &image, const geom::IntRect &rect) {
  if (rect == image.rect)
    return image;
  compose::RgbaImage out = compose::new_unset_rgba_image(rect);
  const std::size_t width = out.width();
  for (std::size_t y = 0; y < out.height(); ++y) {
    const auto from = image.pixels.begin() +
                      std::ptrdiff_t((std::size_t(rect.y0 - image.rect.y0) + y) * image.width() +
                                     std::size_t(rect.x0 - image.rect.x0));
    std::copy(from, from + std::ptrdiff_t(width), out.pixels.begin() + std::ptrdiff_t(y * width));
  }
  return out;
}

} // namespace

std::expected<compose::RgbaImage, IoError> layer_pixels_for_export(const doc::Document &document,
                                                                   const doc::Layer &layer) {
  const doc::Layer bare = bare_copy(layer);
  geom::IntRect area = doc::canvas_rect(document);
  // Only a raster layer can narrow the area or reach past the canvas; other content is rendered
  // over the canvas alone.
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content))
    area = painted_area(raster->surface, area);
  if (area.empty())
    return compose::RgbaImage{{}, {}};
  if (area.width() * area.height() > compose::kMaxRenderPixels)
    return std::unexpected(
        IoError::unsupported(fmt::format("layer \"{}\" is too large to save ({} x {} pixels)",
                                         layer.name, area.width(), area.height())));
  const compose::RgbaImage image = compose::render_layer_in_document(document, bare, area);
  const geom::IntRect kept = alpha_bounds(image);
  if (kept.empty())
    return compose::RgbaImage{{}, {}};
  return crop(image, kept);
}

} // namespace io
