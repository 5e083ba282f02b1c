/*
 * Turns a layer's surface and its mask into compressed PSD channels. Pixels are converted to the
 * export format if they differ, cut to their bounds, read in row bands, split into planes and then
 * encoded one task per channel. The surface keeps alpha after the colours while the record lists
 * it first, so the indexes are remapped on the way. A mask takes a shorter path with a single
 * plane, after its density and feather have been gathered, because they decide its flags. The
 * export context is only read here; warnings about pixels travel back in the result.
 */
#include "psd_layer_channels.hpp"

#include "base/parallel.hpp"
#include "pixel/sample_encoding.hpp"
#include "psd/psd_compression.hpp"
#include "raster/format_conversion.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace io {
namespace {

constexpr std::int64_t kRowGrain = 64;

std::string format_text(const color::PixelFormat &format) {
  return fmt::format("PixelFormat {{ mode: {}, sample: {}, alpha: {} }}",
                     color::name_of(format.mode), color::name_of(format.sample), format.alpha);
}

std::uint16_t depth_bits(color::SampleFormat sample) {
  return static_cast<std::uint16_t>(color::sample_bytes(sample) * 8);
}

// The rectangle's pixel bytes, read in bands of rows on the pool.
std::vector<std::uint8_t> read_bytes_parallel(const raster::Surface &surface,
                                              const geom::IntRect &rect) {
  const std::size_t row = static_cast<std::size_t>(rect.width()) * surface.format.bytes_per_pixel();
  std::vector<std::uint8_t> out(row * static_cast<std::size_t>(rect.height()));
  (void)base::parallel_bands(
      0, rect.height(), kRowGrain, [&](std::int64_t begin, std::int64_t end) {
        // Bands hold separate rows, so their copies into out never overlap. The surface is
        // addressed from rect.y0, but out from row 0, which is why the copy uses begin alone.
        const geom::IntRect band{rect.x0, rect.y0 + static_cast<std::int32_t>(begin), rect.x1,
                                 rect.y0 + static_cast<std::int32_t>(end)};
        const std::vector<std::uint8_t> bytes = raster::read_rect_bytes(surface, band);
        std::memcpy(out.data() + static_cast<std::size_t>(begin) * row, bytes.data(), bytes.size());
      });
  return out;
}

// A PsdRect takes top and left before bottom and right, so y comes before x.
psd::PsdRect psd_rect(const geom::IntRect &rect) { return {rect.y0, rect.x0, rect.y1, rect.x1}; }

// The painted pixels, and the whole canvas too where the default pixel itself shows (a
// surface of one solid colour has no tiles but is not empty).
geom::IntRect pixel_bounds(const raster::Surface &surface, const geom::IntRect &canvas) {
  const geom::IntRect painted = raster::content_bounds(surface);
  const color::PixelFormat &format = surface.format;
  // Without alpha the default pixel is visible; with alpha it shows only when its alpha is above
  // 0.
  const bool default_shows =
      !format.alpha ||
      color::sample_to_f32(surface.default_pixel, format.sample, format.alpha_index()) > 0;
  if (!default_shows || canvas.empty())
    return painted;
  // The union is needed because painted pixels may lie outside the canvas and must be kept as
  // well.
  return painted.empty() ? canvas : geom::int_rect_union(painted, canvas);
}

// A density below 1 as its byte; none at 1 or above.
std::optional<std::uint8_t> density_byte(float density) {
  if (density >= 1)
    return std::nullopt;
  // A density of 0.5 becomes 128. NaN fails the test above and std::max then picks 0, so it is
  // written as density 0.
  return fraction_byte(std::max(0.0F, density));
}

std::optional<double> feather_value(float feather) {
  if (feather == 0)
    return std::nullopt;
  return static_cast<double>(feather);
}

// Bits 1 and 2 announce the density and feather of the layer mask, 4 and 8 those of the vector
// mask. A bit is set just when its value is present, so flags of 0 mean there are no parameters to
// write, which layer_mask_data relies on. Calls for both masks add up in the same object.
void set_parameters(psd::MaskParameters &p, std::optional<std::uint8_t> density,
                    std::optional<double> feather, bool vector) {
  if (density) {
    p.flags |= vector ? 4 : 1;
    (vector ? p.vector_density : p.user_density) = density;
  }
  if (feather) {
    p.flags |= vector ? 8 : 2;
    (vector ? p.vector_feather : p.user_feather) = feather;
  }
}

} // namespace

// NaN is caught first because std::clamp would hand it on to the cast. 0.5 gives 127.5, which
// rounds to 128.
std::uint8_t fraction_byte(float value) {
  if (std::isnan(value))
    return 0;
  return static_cast<std::uint8_t>(
      std::clamp(std::round(std::clamp(value, 0.0F, 1.0F) * 255.0F), 0.0F, 255.0F));
}

// The plane must hold width * height big-endian samples. If the encoder refuses the chosen method,
// Raw is tried through it as well, and if that fails too the plane's bytes are stored as they are,
// so a channel always comes back.
psd::ChannelInfo encode_channel(color::SampleFormat sample, bool psb, std::int16_t id,
                                const Plane &plane, std::uint64_t width, std::uint64_t height) {
  const auto method = width == 0 || height == 0            ? psd::Compression::Kind::Raw
                      : sample == color::SampleFormat::F32 ? psd::Compression::Kind::ZipPrediction
                                                           : psd::Compression::Kind::Rle;
  const psd::ChannelLayout layout{1, width, height, depth_bits(sample), psb};
  for (const auto kind : {method, psd::Compression::Kind::Raw}) {
    auto data = psd::packbits_encode_parallel(psd::Compression::of(kind), plane, layout);
    if (data)
      return {id, psd::Compression::of(kind), std::move(*data)};
  }
  return {id, psd::Compression::of(psd::Compression::Kind::Raw), plane};
}

// Transparency comes first, so the entry for channel id sits at index id + 1. layer_pixel_channels
// fills the entries by that rule.
std::vector<psd::ChannelInfo> empty_layer_channels(const PsdExportContext &context) {
  std::vector<psd::ChannelInfo> channels;
  for (int id = -1; id < static_cast<int>(context.colour_channels); ++id)
    channels.push_back(encode_channel(context.layer_format.sample, context.psb,
                                      static_cast<std::int16_t>(id), {}, 0, 0));
  return channels;
}

LayerChannels layer_pixel_channels(const PsdExportContext &context, const std::string &name,
                                   const raster::Surface *source) {
  LayerChannels result;
  // Starting from the full set of empty channels lets the early returns below hand back a complete
  // record, with the default rectangle.
  result.channels = empty_layer_channels(context);
  if (!source)
    return result;
  raster::Surface converted;
  // The pointer spares a copy when the format already fits. converted is declared outside the
  // block so that it outlives the pointer's use.
  const raster::Surface *surface = source;
  if (source->format != context.layer_format) {
    result.warnings.push_back(fmt::format("layer \"{}\": pixels converted from {} to {}", name,
                                          format_text(source->format),
                                          format_text(context.layer_format)));
    converted = raster::convert_pixel_format(*source, context.layer_format);
    surface = &converted;
  }
  const geom::IntRect bounds = pixel_bounds(*surface, context.canvas);
  if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
    return result;
  std::vector<std::uint8_t> bytes = read_bytes_parallel(*surface, bounds);
  const std::size_t n = context.colour_channels;
  const color::SampleFormat sample = context.layer_format.sample;
  // The rescaling expects interleaved little-endian samples, so it has to come before the split
  // into planes. The count n + 1 includes alpha.
  if (context.layer_format.mode == color::ColorMode::Lab && sample == color::SampleFormat::U16)
    rescale_lab_ab_u16(bytes, n + 1, false);
  // CMYK inks are stored inverted; transparency never is.
  std::array<bool, 8> invert{};
  // Only the first n flags are set, so alpha at index n stays false. The array's size limits n + 1
  // to 8.
  if (context.cmyk)
    std::fill_n(invert.begin(), n, true);
  const std::vector<Plane> planes =
      surface_to_planes_parallel(bytes, n + 1, sample, std::span<const bool>(invert.data(), n + 1));
  const auto width = static_cast<std::uint64_t>(bounds.width());
  const auto height = static_cast<std::uint64_t>(bounds.height());
  // Entry -1 is the alpha plane (the last one); entries 0 .. n-1 the colour planes.
  std::vector<base::Task> tasks;
  // With n = 3, entry 0 takes plane 3 and entry 1 takes plane 0. Each task assigns its own
  // existing element, so result.channels must not change size while they run; entry is captured by
  // value because the loop moves on.
  for (std::size_t entry = 0; entry <= n; ++entry)
    tasks.push_back([&, entry] {
      const std::size_t plane = entry == 0 ? n : entry - 1;
      result.channels[entry] = encode_channel(
          sample, context.psb, static_cast<std::int16_t>(static_cast<int>(entry) - 1),
          planes[plane], width, height);
    });
  (void)base::run_together(tasks);
  result.rect = psd_rect(bounds);
  return result;
}

LayerMaskData layer_mask_data(const PsdExportContext &context, const doc::Layer &layer) {
  LayerMaskData result;
  psd::MaskParameters parameters;
  if (layer.vector_mask)
    set_parameters(parameters, density_byte(layer.vector_mask->density),
                   feather_value(layer.vector_mask->feather), true);
  // Without a layer mask, a block is needed only to carry the vector mask's density or feather. It
  // keeps its default rectangle, has the colour 255 and sets 0x10 to say that parameters follow.
  if (!layer.mask) {
    if (parameters.flags == 0)
      return result;
    psd::LayerMask mask;
    mask.default_color = 255;
    mask.flags = 0x10;
    mask.parameters = parameters;
    result.mask = mask;
    return result;
  }
  const doc::Mask &source = *layer.mask;
  set_parameters(parameters, density_byte(source.density), feather_value(source.feather), false);
  raster::Surface converted;
  const raster::Surface *surface = &source.surface;
  if (source.surface.format != context.mask_format) {
    converted = raster::convert_pixel_format(source.surface, context.mask_format);
    surface = &converted;
  }
  psd::LayerMask mask;
  // This is the mask's value outside the rectangle stored below.
  mask.default_color =
      fraction_byte(color::sample_to_f32(surface->default_pixel, surface->format.sample, 0));
  const geom::IntRect bounds = raster::content_bounds(*surface);
  Plane plane;
  std::uint64_t width = 0, height = 0;
  // A mask with no painted pixels keeps a size of 0 x 0. It still gets a channel -2, raw and
  // empty, and its effect comes from the default colour.
  if (bounds.x1 > bounds.x0 && bounds.y1 > bounds.y0) {
    const std::vector<std::uint8_t> bytes = raster::read_rect_bytes(*surface, bounds);
    const bool no_invert[1] = {false};
    plane = std::move(surface_to_planes_parallel(bytes, 1, surface->format.sample, no_invert)[0]);
    width = static_cast<std::uint64_t>(bounds.width());
    height = static_cast<std::uint64_t>(bounds.height());
    mask.rect = psd_rect(bounds);
  }
  // Bit 1 means not linked to the layer, 2 means disabled and 0x10 that parameters follow. An
  // unlinked, enabled mask with a density of 0.5 gets 0x11.
  mask.flags = static_cast<std::uint8_t>((source.linked ? 0 : 1) | (source.enabled ? 0 : 2) |
                                         (parameters.flags != 0 ? 0x10 : 0));
  if (parameters.flags != 0)
    mask.parameters = parameters;
  else
    mask.tail = {0, 0};
  result.mask = mask;
  // The plane was cut in mask_format but is encoded with the sample type of layer_format, so the
  // two must use the same sample type.
  result.channel =
      encode_channel(context.layer_format.sample, context.psb, -2, plane, width, height);
  return result;
}

} // namespace io
