/*
 * Turns the bytes of a PSD file into an open document with its notes. read_psd parses the bytes
 * and hands the result to build_document, which takes one of three routes: an 8-bit RGB composite
 * for modes or depths the model lacks, the layer tree when the file has layers, or else the merged
 * image as a single layer. A PsdReadContext carries the target format into the importers and
 * collects their warnings, which become the notes at the end. Failures and cancels come back as an
 * IoError, and no partly built document is returned.
 */
#include "io/psd_read_document.hpp"

#include "psd_read_layers.hpp"

#include "color/mode_conversion.hpp"
#include "psd/psd_compression.hpp"
#include "psd/psd_merged.hpp"
#include "psd/psd_read.hpp"
#include "psd/psd_sections.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace io {
namespace {

// Groups nested deeper than this are flattened into their parent; real files stay far below.
constexpr std::uint64_t kMaxGroupDepth = 100;
constexpr std::uint16_t kResolutionResource = 1005;
constexpr double kDefaultDpi = 72;

IoError psd_error(std::string text) { return {IoError::Kind::Psd, std::move(text)}; }

// The document mode of a file mode the model holds as it is.
std::optional<color::ColorMode> document_mode(const psd::PsdHeader &header) {
  // One-bit files have no matching sample format, so they take the composite route whatever their
  // colour mode.
  if (header.depth == 1)
    return std::nullopt;
  switch (header.color_mode.kind) {
  case psd::PsdColorMode::Kind::Grayscale:
    return color::ColorMode::Grayscale;
  case psd::PsdColorMode::Kind::Rgb:
    return color::ColorMode::Rgb;
  case psd::PsdColorMode::Kind::Cmyk:
    return color::ColorMode::Cmyk;
  case psd::PsdColorMode::Kind::Lab:
    return color::ColorMode::Lab;
  default:
    return std::nullopt;
  }
}

// Any depth other than 32 or 16 counts as 8 bits. Depth 1 does not get here, because document_mode
// has already turned it away.
color::SampleFormat sample_of(std::uint16_t depth) {
  return depth == 32   ? color::SampleFormat::F32
         : depth == 16 ? color::SampleFormat::U16
                       : color::SampleFormat::U8;
}

// The first resolution resource that can be parsed decides; one that fails to parse is passed over
// and the search goes on. Only the horizontal value is used, so differing vertical resolution is
// lost.
float resolution_of(const psd::PsdFile &file) {
  for (const psd::ImageResource &resource : file.image_resources)
    if (resource.id == kResolutionResource)
      if (auto info = psd::read_resolution_info(resource.data)) {
        // Some writers store a resolution they never set as a few 1/65536ths of a pixel per
        // inch; a document that small is meaningless, so it opens at the default instead.
        const double dpi = info->horizontal / 65536.0;
        // The stored number is in 1/65536ths: 19660800 gives 300 dpi, while 3 gives about 0.00005
        // and so falls back to 72.
        return static_cast<float>(dpi >= 1 ? dpi : kDefaultDpi);
      }
  return static_cast<float>(kDefaultDpi);
}

// The merged image keeps its colour matted on white under its transparency; the layer holds the
// colour itself, and none under full transparency.
void remove_white_matte(raster::Surface &surface, const geom::IntRect &canvas) {
  // Working in strips bounds the float buffer: an RGBA image 4000 pixels wide needs 4000 * 256 * 4
  // = 4096000 floats at a time, however tall it is.
  constexpr std::int32_t kStripRows = 256;
  // White is expressed in the surface's own mode, so the same formula serves each colour mode.
  const std::vector<float> white = color::rgb_to_pixel_values(surface.format, {1, 1, 1, 1});
  const std::size_t colours = surface.format.color_channels();
  const std::size_t stride = surface.format.samples_per_pixel();
  std::vector<float> values;
  for (std::int32_t y = canvas.y0; y < canvas.y1; y += kStripRows) {
    const geom::IntRect strip{canvas.x0, y, canvas.x1, std::min(canvas.y1, y + kStripRows)};
    values.resize(std::size_t(strip.width()) * std::size_t(strip.height()) * stride);
    raster::read_rect_f32_into(surface, strip, values);
    for (std::size_t p = 0; p < values.size(); p += stride) {
      const float alpha = values[p + colours];
      // Solves stored = colour * alpha + white * (1 - alpha) for the colour: stored 0.75 at alpha
      // 0.25 over white 1 gives (0.75 - 0.75) / 0.25 = 0. Alpha 1 leaves the value as it is, and
      // alpha 0 is caught first because it would divide by zero.
      for (std::size_t c = 0; c < colours; ++c)
        values[p + c] = alpha <= 0 ? 0 : (values[p + c] - white[c] * (1 - alpha)) / alpha;
    }
    raster::write_rect_f32(surface, strip, values);
  }
}

// The merged image as one layer in the document's format: its colour channels, and its first
// extra channel as transparency when the file says it is one.
std::expected<raster::Surface, IoError> merged_surface(const PsdReadContext &context) {
  const psd::PsdHeader &header = context.file->header;
  const psd::MergedImageData &merged = context.file->merged_image;
  // The layout spans every channel in the header, extra ones included, so the decoded buffer holds
  // them as consecutive planes.
  const psd::ChannelLayout layout{header.channels, header.width, header.height, header.depth,
                                  header.is_psb};
  auto decoded = psd::decode_channel(merged.compression, merged.data, layout);
  if (!decoded)
    return std::unexpected(psd_error(decoded.error().display()));
  const color::PixelFormat &format = context.layer_format;
  const std::size_t n = context.colour_channels;
  const std::size_t pixels = std::size_t{header.width} * header.height;
  // The plane size follows from the layer format, whose sample type build_document derived from
  // the header depth; the two must agree or the offsets below drift. A 100 x 50 image at 16 bits
  // has planes of 10000 bytes, so channel 2 starts at byte 20000.
  const std::size_t plane_bytes = pixels * format.bytes_per_sample();
  const bool alpha = psd::extra_channel_info(*context.file) && header.channels > n;
  std::vector<LayerPlane> planes;
  // Runs one step past the colour channels: index n is the transparency plane. For RGB, n is 3 and
  // a file with four channels supplies alpha from index 3, provided the file describes its extra
  // channel. A plane the file does not have is passed as empty, which keeps the positions of the
  // others.
  for (std::size_t c = 0; c <= n; ++c) {
    const bool present = c < n ? c < header.channels : alpha;
    planes.push_back(present ? LayerPlane(std::span<const std::uint8_t>(*decoded).subspan(
                                   c * plane_bytes, plane_bytes))
                             : std::nullopt);
  }
  const geom::IntRect rect{0, 0, static_cast<std::int32_t>(header.width),
                           static_cast<std::int32_t>(header.height)};
  raster::Surface surface = planes_to_layer_surface(context, planes, rect);
  // Without transparency there is no matte to undo, and the colours stay as decoded.
  if (alpha)
    remove_white_matte(surface, rect);
  raster::prune_default_tiles(surface);
  return surface;
}

// Modes and depths the model does not hold open as the 8-bit RGB merged image.
std::expected<raster::Surface, IoError> merged_rgba8(const psd::PsdFile &file) {
  auto rgba = psd::merged_to_rgba8(file);
  if (!rgba)
    return std::unexpected(psd_error(rgba.error().display()));
  const color::PixelFormat format{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  const geom::IntRect rect{0, 0, static_cast<std::int32_t>(rgba->width),
                           static_cast<std::int32_t>(rgba->height)};
  raster::Surface surface = raster::surface_from_interleaved(format, rect, rgba->pixels);
  raster::prune_default_tiles(surface);
  return surface;
}

// The context points at `file` rather than owning it, so the parsed file must outlive this call.
// The document is created first because the context's format, channel count and inversion are all
// read from its mode.
std::expected<OpenResult, IoError> build_document(const std::string &name, const psd::PsdFile &file,
                                                  const ProgressToken &token) {
  const psd::PsdHeader &header = file.header;
  const std::optional<color::ColorMode> mode = document_mode(header);
  // Without a document mode the header depth is ignored: a 16-bit file in an unsupported mode
  // still becomes an 8-bit RGB document.
  const color::SampleFormat depth = mode ? sample_of(header.depth) : color::SampleFormat::U8;
  OpenResult opened;
  opened.document = doc::new_document(name, header.width, header.height,
                                      mode.value_or(color::ColorMode::Rgb), depth);
  opened.document.resolution_dpi = resolution_of(file);

  PsdReadContext context;
  context.file = &file;
  context.layer_format = {opened.document.mode, depth, true};
  context.colour_channels = color::channel_count(opened.document.mode);
  context.invert_colour = opened.document.mode == color::ColorMode::Cmyk;

  if (!mode) {
    context.warnings.push_back(fmt::format("{} {}-bit PSD file opened as its 8-bit RGB composite",
                                           header.color_mode.name(), header.depth));
    auto surface = merged_rgba8(file);
    if (!surface)
      return std::unexpected(std::move(surface.error()));
    opened.document.layers.push_back(
        doc::new_layer("Background", doc::RasterContent{std::move(*surface)}));
    // Set only when the file has layers that this route leaves out; a flat file loses no layers by
    // opening as its composite.
    opened.preview_only = file.layer_info && !file.layer_info->layers.empty();
  } else if (file.layer_info && !file.layer_info->layers.empty()) {
    auto layers =
        import_layer_tree(context, psd::layer_group_tree(file, kMaxGroupDepth), token.cancel);
    // An empty result means a cancel and nothing else, since import_layer_tree reports no other
    // failure this way.
    if (!layers)
      return std::unexpected(IoError::cancelled());
    opened.document.layers = std::move(*layers);
  } else {
    auto surface = merged_surface(context);
    if (!surface)
      return std::unexpected(std::move(surface.error()));
    opened.document.layers.push_back(
        doc::new_layer("Background", doc::RasterContent{std::move(*surface)}));
    // An opaque merged image is the document's background, which keeps its place.
    if (!psd::extra_channel_info(file)) {
      opened.document.layers.back().locks.transparency = true;
      opened.document.layers.back().locks.position = true;
    }
  }
  // Moved out last, because the importers add to the warnings through the context.
  opened.notes = std::move(context.warnings);
  return opened;
}

} // namespace

// The length is tested first, so input shorter than four bytes gives false without being indexed.
bool looks_like_psd(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 4 && bytes[0] == '8' && bytes[1] == 'B' && bytes[2] == 'P' &&
         bytes[3] == 'S';
}

// An allocation failure anywhere in parsing or building becomes an ordinary PSD error; other
// exceptions pass through to the caller.
std::expected<OpenResult, IoError>
read_psd(const std::string &name, std::span<const std::uint8_t> bytes, const ProgressToken &token) {
  try {
    auto file = psd::read_psd_file(bytes);
    if (!file)
      return std::unexpected(psd_error(file.error().display()));
    // Parsing is not given the token, so a cancel made meanwhile is noticed here, before the
    // layers are built.
    if (token.cancelled())
      return std::unexpected(IoError::cancelled());
    return build_document(name, *file, token);
  } catch (const std::bad_alloc &) {
    return std::unexpected(psd_error("not enough memory to open this PSD file"));
  }
}

} // namespace io
