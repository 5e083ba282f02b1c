#include "document_encode.hpp"

#include "base/ascii.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "compose/merged.hpp"
#include "engine/flat_layout.hpp"
#include "engine/flat_opacity.hpp"
#include "engine/save_options_params.hpp"
#include "io/openraster_write.hpp"
#include "plain_layer_pixels.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

constexpr float kDefaultDpi = 72;

color::ColorMode mode_of(codecs::ChannelLayout layout) {
  switch (codecs::color_family(layout)) {
  case codecs::ColorFamily::Gray:
    return color::ColorMode::Grayscale;
  case codecs::ColorFamily::Cmyk:
    return color::ColorMode::Cmyk;
  case codecs::ColorFamily::Lab:
    return color::ColorMode::Lab;
  default:
    return color::ColorMode::Rgb;
  }
}

AutomationResult<codecs::FlatImage> flatten(const doc::Document &document) {
  const codecs::ChannelLayout layout = engine::flat_channel_layout(document.mode);
  const codecs::SampleType sample = engine::flat_sample_type(document.depth);
  const color::PixelFormat format{mode_of(layout), document.depth, true};
  const geom::IntRect canvas = doc::canvas_rect(document);
  const raster::Surface merged = compose::flatten_to_surface(document, canvas, format);
  auto image = codecs::new_flat_image(static_cast<std::uint32_t>(canvas.width()),
                                      static_cast<std::uint32_t>(canvas.height()), layout,
                                      {sample, raster::read_rect_bytes(merged, canvas)});
  if (!image)
    return std::unexpected(AutomationError::format(image.error().display()));
  return std::move(*image);
}

void attach_metadata(const doc::Document &document, codecs::FlatImage &image) {
  if (document.icc_profile)
    if (auto bytes = cms::profile_icc_bytes(*document.icc_profile))
      image.icc = *bytes;
  if (document.metadata.exif)
    image.metadata.exif = *document.metadata.exif;
  image.metadata.xmp = document.metadata.xmp;
  // 72 ppi is what a file without a resolution opens with; writing it would only add a warning
  // for every format that cannot hold one.
  if (document.resolution_dpi != kDefaultDpi)
    image.metadata.resolution =
        codecs::Resolution{document.resolution_dpi, document.resolution_dpi};
}

AlphaChoice alpha_choice(codecs::ImageFormat format, const SaveOptions &options) {
  if (format == codecs::ImageFormat::Tga && options.tga_bits)
    return *options.tga_bits == 32;
  return std::nullopt;
}

// A document that merges into its one layer's own pixels skips the compositor.
AutomationResult<codecs::FlatImage> flat_pixels(const doc::Document &document, AlphaChoice alpha) {
  if (const raster::Surface *plain = plain_layer_surface(document))
    return plain_layer_image(document, *plain, alpha);
  return merged_pixels(document, alpha);
}

// The text after the last '.', '/' or '\\' (all of it when it has none), lower-cased.
std::string format_key(std::string_view text) {
  const auto cut = text.find_last_of("./\\");
  return base::ascii_lowered(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

// OpenRaster keeps the layers, so it is written by the layered writer, not flattened.
AutomationResult<EncodedFile> encode_openraster(const doc::Document &document) {
  auto written = io::write_openraster(document);
  if (!written)
    return std::unexpected(AutomationError::format(written.error().display()));
  return EncodedFile{std::move(written->bytes), std::move(written->warnings)};
}

} // namespace

AutomationResult<codecs::FlatImage> merged_pixels(const doc::Document &document,
                                                  AlphaChoice alpha) {
  auto image = flatten(document);
  if (!image)
    return std::unexpected(std::move(image.error()));
  if (!(alpha ? *alpha : !engine::fully_opaque(*image)))
    *image = codecs::convert_flat_image(*image, codecs::without_alpha(image->layout),
                                        image->sample_type);
  return image;
}

AutomationResult<EncodedFile> encode_document(const doc::Document &document,
                                              std::string_view format_text,
                                              const SaveOptions &options) {
  if (format_key(format_text) == "ora")
    return encode_openraster(document);
  const std::uint8_t code = codecs::format_from_path(format_text);
  if (code == codecs::kUnknownFormat)
    return std::unexpected(AutomationError::format(fmt::format(
        "cannot save in the format `{}`: it is not one this build writes", format_text)));
  const auto format = static_cast<codecs::ImageFormat>(code);
  if (!codecs::format_capabilities(format).can_encode)
    return std::unexpected(AutomationError::format(
        fmt::format("cannot save in the format `{}`: {} files are read only", format_text,
                    codecs::format_display_name(format))));

  auto image = flat_pixels(document, alpha_choice(format, options));
  if (!image)
    return std::unexpected(std::move(image.error()));
  attach_metadata(document, *image);

  EncodedFile file;
  if (options.tiff_layers && format == codecs::ImageFormat::Tiff)
    file.warnings.push_back("layered TIFF output is not part of this build yet; the TIFF is flat");
  codecs::SaveOptions codec = options.codec;
  codec.dpx_bits = engine::dpx_codec_bits(codec.dpx_bits);
  for (const auto &warning : codecs::save_warnings(*image, format, codec)) {
    if (warning.kind == codecs::SaveWarning::Kind::NotWritable ||
        warning.kind == codecs::SaveWarning::Kind::TooLarge)
      return std::unexpected(AutomationError::format(warning.display()));
    file.warnings.push_back(warning.display());
  }
  auto bytes = codecs::save_image(*image, format, codec);
  if (!bytes)
    return std::unexpected(AutomationError::format(bytes.error().display()));
  file.bytes = std::move(*bytes);
  return file;
}

} // namespace automation
