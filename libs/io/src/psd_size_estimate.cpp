/*
 * Keeps three running totals over the document: fixed bytes, uncompressed pixel bytes, and channel
 * rows. Layers and their masks are added first, then the merged image and the kept metadata, and
 * at the end the rows and pixels are also charged for compression overhead. Overflow in any step
 * is remembered and answers "too big", so a wrapped sum can't pass for a small file.
 */
#include "psd_size_estimate.hpp"

#include "doc/layer_tree.hpp"
#include "raster/surface_bounds.hpp"

#include <algorithm>
#include <optional>
#include <variant>

namespace io {
namespace {

// The comparison is strict, so an estimate of exactly this many bytes still fits.
constexpr std::uint64_t kLimit = 2147483648ULL;
constexpr std::uint64_t kFixed = 1048576;

// Sums and products that stick at "too big" once they overflow.
struct Total {
  // Meaningful only while `overflow` is false, since later additions are ignored once it is set.
  std::uint64_t value = 0;
  bool overflow = false;
  void add(std::uint64_t v) {
    overflow = overflow || v > UINT64_MAX - value;
    value += overflow ? 0 : v;
  }
};

// Returns 0 on overflow and leaves the caller's flag set. The flag is never cleared, so later
// products sharing it also give 0. Zero factors skip the division, and {3, 0, 5} is an ordinary 0.
std::uint64_t product(std::initializer_list<std::uint64_t> factors, bool &overflow) {
  std::uint64_t out = 1;
  for (const std::uint64_t f : factors) {
    if (f != 0 && out > UINT64_MAX / f)
      overflow = true;
    out = overflow ? 0 : out * f;
  }
  return out;
}

std::pair<std::uint64_t, std::uint64_t> size_of(const geom::IntRect &rect) {
  if (rect.empty())
    return {0, 0};
  return {static_cast<std::uint64_t>(rect.width()), static_cast<std::uint64_t>(rect.height())};
}

// Gives no rectangle for content without pixels of its own, including text, shape and smart layers
// that have no cache. A fill has no stored bounds and counts as the whole canvas.
std::optional<geom::IntRect> pixel_rect(const doc::Document &document, const doc::Layer &layer) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  return std::visit(
      [&](const auto &content) -> std::optional<geom::IntRect> {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, doc::RasterContent>)
          return raster::content_bounds(content.surface);
        else if constexpr (std::is_same_v<T, doc::FillContent>)
          return canvas;
        else if constexpr (std::is_same_v<T, doc::TextContent> ||
                           std::is_same_v<T, doc::ShapeContent> ||
                           std::is_same_v<T, doc::SmartContent>)
          return content.cache ? std::optional(raster::content_bounds(*content.cache))
                               : std::nullopt;
        else
          return std::nullopt;
      },
      layer.content);
}

} // namespace

bool exceeds_psd_size_estimate(const doc::Document &document) {
  const std::uint64_t b = color::sample_bytes(document.depth);
  const std::uint64_t colour = color::channel_count(
      document.mode == color::ColorMode::Indexed ? color::ColorMode::Rgb : document.mode);
  // Planes per layer, with one for transparency: 4 for RGB, 5 for CMYK.
  const std::uint64_t cpa = std::min<std::uint64_t>(colour, 4) + 1;
  bool overflow = false;
  Total fixed, pixels, rows;
  fixed.add(kFixed);
  for (const doc::FlatEntry &entry : doc::flatten_layers(document)) {
    const doc::Layer &layer = *entry.layer;
    fixed.add(65536 + layer.name.size());
    for (const doc::PsdBlock &block : layer.psd_blocks)
      fixed.add(block.data ? block.data->size() : 0);
    if (const auto rect = pixel_rect(document, layer)) {
      const auto [w, h] = size_of(*rect);
      pixels.add(product({w, h, cpa, b}, overflow));
      rows.add(product({h, cpa}, overflow));
    }
    // A mask is a single plane, so neither its bytes nor its rows are multiplied by the layer's
    // channel count.
    if (layer.mask) {
      const auto [w, h] = size_of(raster::content_bounds(layer.mask->surface));
      pixels.add(product({w, h, b}, overflow));
      rows.add(h);
    }
  }
  // The merged image holds 56 channels at most. In RGB, 60 alpha channels leave room for 52, the
  // quick mask finds no place, and m is 56.
  const std::uint64_t room = 56 - cpa;
  const std::uint64_t extras = std::min<std::uint64_t>(document.channels.size(), room);
  const std::uint64_t m = extras + (document.quick_mask && extras < room ? 1 : 0) + cpa;
  pixels.add(product({m, document.size.height, document.size.width, b}, overflow));
  rows.add(product({m, document.size.height}, overflow));
  if (document.icc_profile && document.icc_profile->icc_bytes)
    fixed.add(document.icc_profile->icc_bytes->size());
  if (document.metadata.xmp)
    fixed.add(document.metadata.xmp->size());
  if (document.metadata.exif)
    fixed.add(document.metadata.exif->size());
  for (const auto &resource : document.metadata.psd_image_resources)
    fixed.add(resource.name.size() + (resource.data ? resource.data->size() : 0));
  for (const auto &block : document.metadata.psd_global_blocks)
    fixed.add(block.data ? block.data->size() : 0);
  Total total;
  total.add(fixed.value);
  total.add(pixels.value);
  // One byte more per 64 bytes of pixels, rounded up, so 130 bytes add 3. The next line adds 8
  // bytes per channel row.
  total.add(pixels.value / 64 + (pixels.value % 64 != 0 ? 1 : 0));
  total.add(product({8, rows.value}, overflow));
  const bool any_overflow =
      overflow || fixed.overflow || pixels.overflow || rows.overflow || total.overflow;
  return any_overflow || total.value > kLimit;
}

} // namespace io
