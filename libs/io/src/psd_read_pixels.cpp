/*
 * Decodes the channels of one PSD layer record into a surface, and its channel -2 into a layer
 * mask. For pixels, the planes are decoded by parallel tasks, failures are then collected in order
 * on the calling thread, and the planes are interleaved with defaults standing in for absent ones.
 * The mask takes its own path in 8-bit greyscale, whatever the file's depth. Both paths check the
 * record's rectangle before using its size, and both report damage through the context's warnings
 * instead of failing the import.
 */
#include "psd_read_layers.hpp"

#include "io/psd_channel_planes.hpp"

#include "base/parallel.hpp"
#include "psd/psd_layer_info.hpp"
#include "psd/psd_merged.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace io {
namespace {

// Bounds beyond the header's own limit cannot belong to a real layer.
constexpr std::int64_t kMaxLayerSide = 300000;

// Sizes the inversion flags below, with one more for transparency. The context's colour channel
// count must not exceed it, because the flags are filled without a bounds check.
constexpr std::size_t kMaxColourChannels = 4;

bool has_channel(const psd::LayerRecord &record, std::int16_t id) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [&](const psd::ChannelInfo &c) { return c.id == id; });
}

// An absent channel leaves both members at their defaults, while a damaged one sets `failed`. The
// two must stay distinct: absence is filled with a default plane, damage empties the whole layer.
struct ChannelRead {
  std::optional<psd::Bytes> plane;
  bool failed = false;
};

// The sides are widened to 64 bits before subtracting, so left -1 and right 2147483647 give
// 2147483648, which is rejected, instead of overflowing. Inverted and empty rectangles fail too,
// so the casts of width and height to unsigned types further down rely on this check.
bool usable_rect(const psd::PsdRect &rect) {
  const std::int64_t width = std::int64_t{rect.right} - rect.left;
  const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
  return width > 0 && height > 0 && width <= kMaxLayerSide && height <= kMaxLayerSide;
}

geom::IntRect int_rect(const psd::PsdRect &rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

raster::Surface planes_to_layer_surface(const PsdReadContext &context,
                                        std::span<const LayerPlane> planes,
                                        const geom::IntRect &rect) {
  const color::PixelFormat &format = context.layer_format;
  const std::size_t n = context.colour_channels;
  // Defaults follow the plane order, colour channels first and transparency last, so RGB gets
  // three zero samples and one opaque sample.
  std::vector<std::vector<std::uint8_t>> defaults(n, zero_sample(format.sample));
  defaults.push_back(opaque_sample(format.sample));
  // The colour channels are inverted in CMYK files, transparency never.
  std::array<bool, kMaxColourChannels + 1> invert{};
  std::fill_n(invert.begin(), n, context.invert_colour);
  const auto pixels =
      static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
  std::vector<std::uint8_t> bytes = planes_to_surface_parallel(
      planes, defaults, pixels, format.sample, std::span<const bool>(invert.data(), n + 1));
  // Works on the interleaved bytes, hence the n + 1 samples per pixel, and has to run before they
  // are copied into the surface.
  if (format.sample == color::SampleFormat::U16 && format.mode == color::ColorMode::Lab)
    rescale_lab_ab_u16(bytes, n + 1, true);
  return raster::surface_from_interleaved(format, rect, bytes);
}

raster::Surface import_layer_pixels(PsdReadContext &context, const psd::LayerRecord &record,
                                    const std::string &name) {
  const color::PixelFormat &format = context.layer_format;
  if (!usable_rect(record.rect))
    return raster::new_surface(format);
  const psd::PsdHeader &header = context.file->header;
  const std::size_t n = context.colour_channels;
  // One slot per channel is allocated up front, so each task writes only its own element and no
  // lock is needed. Warnings wait until the tasks have finished, as they go to a shared vector.
  std::vector<ChannelRead> reads(n + 1);
  std::vector<base::Task> tasks;
  for (std::size_t entry = 0; entry <= n; ++entry)
    tasks.push_back([&, entry] {
      // The last entry is transparency, which PSD numbers -1: with three colour channels the ids
      // are 0, 1, 2 and -1.
      const auto id = static_cast<std::int16_t>(entry == n ? -1 : static_cast<int>(entry));
      if (!has_channel(record, id))
        return;
      auto plane = psd::channel_rect(record, id, header.depth, header.is_psb);
      if (plane)
        reads[entry].plane = std::move(*plane);
      else
        reads[entry].failed = true;
    });
  (void)base::run_together(tasks);

  bool failed = false, any = false;
  for (std::size_t entry = 0; entry <= n; ++entry) {
    any = any || reads[entry].plane;
    if (reads[entry].failed) {
      failed = true;
      context.warnings.push_back(
          fmt::format("layer \"{}\": channel {} could not be decoded; treated as empty", name,
                      entry == n ? -1 : static_cast<int>(entry)));
    }
  }
  const geom::IntRect rect = int_rect(record.rect);
  if (failed)
    return raster::new_surface(format);
  // Without this case every plane would take its default, and the layer would become an opaque
  // rectangle of zero samples.
  if (!any) {
    context.warnings.push_back(
        fmt::format("layer \"{}\": no channel data for its {}x{} bounds; treated as empty", name,
                    rect.width(), rect.height()));
    return raster::new_surface(format);
  }

  std::vector<LayerPlane> planes;
  // The spans only view the bytes held in `reads`, which must therefore outlive the surface
  // conversion.
  for (const ChannelRead &read : reads)
    planes.push_back(read.plane ? LayerPlane(*read.plane) : std::nullopt);
  raster::Surface surface = planes_to_layer_surface(context, planes, rect);
  raster::prune_default_tiles(surface);
  return surface;
}

std::optional<doc::Mask> import_layer_mask(PsdReadContext &context, const psd::LayerRecord &record,
                                           const std::string &name) {
  const auto *mask = std::get_if<psd::LayerMask>(&record.mask);
  if (!mask || !has_channel(record, -2))
    return std::nullopt;
  const color::PixelFormat format{color::ColorMode::Grayscale, color::SampleFormat::U8, false};
  // The surface reads this value wherever the mask rectangle doesn't reach: 255 gives 1.0 and 0
  // gives 0.0.
  const float fill = static_cast<float>(mask->default_color) / 255.0F;
  doc::Mask result = doc::new_mask();
  result.surface = raster::new_surface_filled(format, std::span<const float>(&fill, 1));
  // Both flag bits are negative: bit 1 disables the mask and bit 0 unlinks it. Flags of 2 give a
  // disabled, linked mask.
  result.enabled = (mask->flags & 2) == 0;
  result.linked = (mask->flags & 1) == 0;
  if (mask->parameters) {
    if (mask->parameters->user_density)
      result.density = static_cast<float>(*mask->parameters->user_density) / 255.0F;
    if (mask->parameters->user_feather)
      result.feather = static_cast<float>(*mask->parameters->user_feather);
  }
  // A mask without a usable rectangle is still a mask: it stays uniform at its default colour and
  // keeps its flags, density and feather.
  if (!usable_rect(mask->rect))
    return result;
  const psd::PsdHeader &header = context.file->header;
  const geom::IntRect rect = int_rect(mask->rect);
  auto plane = psd::channel_rect(record, -2, header.depth, header.is_psb);
  if (plane && header.depth != 8)
    plane =
        psd::convert_plane_to_8bit(*plane, header.depth, static_cast<std::uint64_t>(rect.width()),
                                   static_cast<std::uint64_t>(rect.height()));
  const auto pixels =
      static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height());
  // A short plane can't cover the rectangle, so the mask is dropped with a warning. A longer one
  // is cut to the pixel count before the write.
  if (!plane || plane->size() < pixels) {
    context.warnings.push_back(fmt::format(
        "layer \"{}\": its layer mask could not be decoded; the mask was left out", name));
    return std::nullopt;
  }
  plane->resize(pixels);
  raster::write_rect_interleaved(result.surface, rect, *plane);
  raster::prune_default_tiles(result.surface);
  return result;
}

} // namespace io
