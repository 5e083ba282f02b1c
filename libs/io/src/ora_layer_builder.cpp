/*
 * Builds the document's layers from the walked records. build_ora_layers goes through a list
 * backwards, calls itself for a group's children, and gives every other layer a new surface in the
 * document's format, into which place_picture writes the decoded image. The images are shared by
 * the whole tree and found by index, so they must be the list the records were read with. An error
 * or a cancellation drops the whole result.
 */
#include "ora_read_context.hpp"

#include "io/flat_layout.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <limits>
#include <optional>

namespace io {
namespace {

// Adds in 64 bits and caps only the top, as an unsigned length cannot take the sum below the
// origin. Origin 2147483000 plus length 1000 gives 2147483647, a span of 647, which place_picture
// then refuses.
std::int32_t saturating_add(std::int32_t origin, std::uint32_t length) {
  const std::int64_t sum = std::int64_t{origin} + length;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

std::expected<void, IoError> place_picture(const codecs::FlatImage &picture, std::int32_t x,
                                           std::int32_t y, raster::Surface &surface) {
  const geom::IntRect rect{x, y, saturating_add(x, picture.width),
                           saturating_add(y, picture.height)};
  const codecs::SampleType type = flat_sample_type(surface.format.sample);
  // Most pictures are RGBA PNGs of the document's depth already, and large: no copy for them.
  std::optional<codecs::FlatImage> copy;
  if (picture.layout != codecs::ChannelLayout::Rgba || picture.sample_type != type)
    copy = codecs::convert_flat_image(picture, codecs::ChannelLayout::Rgba, type);
  const codecs::FlatImage &converted = copy ? *copy : picture;
  const std::uint64_t expected = std::uint64_t(picture.width) * picture.height *
                                 surface.format.samples_per_pixel() *
                                 color::sample_bytes(surface.format.sample);
  // Catches a rectangle cut short by saturating_add and a buffer of the wrong size before anything
  // is written. At four samples of 2 bytes, 100 x 50 pixels need exactly 40000 bytes.
  if (rect.width() != picture.width || rect.height() != picture.height ||
      converted.samples.size() != expected)
    return std::unexpected(IoError::open_raster("layer image does not fit its position"));
  raster::write_rect_interleaved(surface, rect, converted.samples);
  raster::prune_default_tiles(surface);
  return {};
}

} // namespace

std::expected<std::vector<doc::Layer>, IoError>
build_ora_layers(std::vector<OraRecord> records, const std::vector<codecs::FlatImage> &images,
                 const color::PixelFormat &format, const base::CancelCheck &cancel) {
  std::vector<doc::Layer> layers;
  layers.reserve(records.size());
  // The stack lists its top-most element first; the document keeps its layers bottom first.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (base::cancelled(cancel))
      return std::unexpected(IoError::cancelled());
    doc::Layer layer = std::move(record->layer);
    if (auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
      auto children = build_ora_layers(std::move(record->children), images, format, cancel);
      if (!children)
        return std::unexpected(std::move(children.error()));
      group->children = std::move(*children);
    } else {
      // The reader left an empty RasterContent as a placeholder, because the surface needs the
      // format. A record without an image keeps the new surface as it is.
      raster::Surface surface = raster::new_surface(format);
      if (record->image)
        if (auto placed = place_picture(images[*record->image], record->x, record->y, surface);
            !placed)
          return std::unexpected(std::move(placed.error()));
      layer.content = doc::RasterContent{std::move(surface)};
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

} // namespace io
