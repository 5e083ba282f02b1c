#pragma once
// Documents composited at fewer pixels than they have: the box-filtered reduced view of a source
// rectangle, thumbnails, and the point-sampled reduced copy of a document that large thumbnails
// render from. A view renders its source in bands of about eight million pixels, so the source is
// never held whole. Nothing fails; empty sources give transparent or empty results.

#include "compose/rgba_image.hpp"
#include "doc/document.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace compose {

// Rows per band for a region `width` pixels wide: about 8 Mi pixels, a multiple of 256 rows.
[[nodiscard]] std::int32_t band_rows(std::int64_t width) noexcept;

// The source rect composited at requested_width x requested_height (never more than the source
// has) with an area-weighted box filter. The result's rectangle is in output pixels, (0, 0) the
// pixel of the source's top-left corner; with a window only the output pixels whose boxes meet it.
[[nodiscard]] RgbaImage render_view(const doc::Document &document, const geom::IntRect &source,
                                    std::uint32_t requested_width, std::uint32_t requested_height,
                                    const std::optional<geom::IntRect> &window = std::nullopt);
[[nodiscard]] RgbaImage render_view_window(const doc::Document &document,
                                           std::uint32_t requested_width,
                                           std::uint32_t requested_height,
                                           const geom::IntRect &window);

// The whole document fitted into a square of `max_side` (never enlarged).
[[nodiscard]] RgbaImage render_thumbnail(const doc::Document &document, std::uint32_t max_side);

struct Rgba8Image {
  std::vector<std::uint8_t> bytes; // r, g, b, a per pixel, row by row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
[[nodiscard]] Rgba8Image thumbnail_rgba8(const doc::Document &document, std::uint32_t max_side);

// A copy of the surface keeping the top-left pixel of every f x f block (f below 2 copies it).
[[nodiscard]] raster::Surface downsample_surface(const raster::Surface &surface, std::uint32_t f);
// Reduces every pixel surface a layer holds, descendants included; artboards and smart-object
// placements scale with it.
void downsample_layer(doc::Layer &layer, std::uint32_t f);
// The document with its size divided by f (rounding up) and every surface reduced.
[[nodiscard]] doc::Document reduced_document_copy(const doc::Document &document, std::uint32_t f);

// No layer has enabled effects or an enabled vector mask with anchor points.
[[nodiscard]] bool no_layer_has_effects(const doc::Document &document);

} // namespace compose
