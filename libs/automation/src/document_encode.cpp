#include "document_encode.hpp"

#include "base/parallel.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/image_format.hpp"
#include "compose/merged.hpp"
#include "engine/flat_layout.hpp"
#include "engine/save_options_params.hpp"
#include "plain_layer_pixels.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstring>

namespace automation {
namespace {

constexpr std::int64_t kOpaqueScanRows = 64;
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

bool alpha_opaque(const std::uint8_t *pixel, codecs::SampleType type, std::size_t offset) {
  switch (type) {
  case codecs::SampleType::U16: {
    std::uint16_t v;
    std::memcpy(&v, pixel + offset, 2);
    return v == 0xFFFF;
  }
  case codecs::SampleType::F32: {
    float v;
    std::memcpy(&v, pixel + offset, 4);
    return v >= 1.0f;
  }
  default:
    return pixel[offset] == 0xFF;
  }
}

// True when every pixel's alpha (its last sample) is at full value.
bool fully_opaque(const codecs::FlatImage &image) {
  const std::size_t pixel_bytes = image.bytes_per_pixel();
  const std::size_t alpha_offset = pixel_bytes - codecs::bytes_per_sample(image.sample_type);
  const std::size_t row_bytes = pixel_bytes * image.width;
  std::atomic<bool> opaque{true};
  (void)base::parallel_bands(
      0, image.height, kOpaqueScanRows, [&](std::int64_t first, std::int64_t last) {
        for (std::int64_t y = first; y < last && opaque; ++y) {
          const std::uint8_t *row = image.samples.data() + static_cast<std::size_t>(y) * row_bytes;
          for (std::uint32_t x = 0; x < image.width; ++x)
            if (!alpha_opaque(row + x * pixel_bytes, image.sample_type, alpha_offset)) {
              opaque = false;
              break;
            }
        }
      });
  return opaque;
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

} // namespace

AutomationResult<codecs::FlatImage> merged_pixels(const doc::Document &document,
                                                  AlphaChoice alpha) {
  auto image = flatten(document);
  if (!image)
    return std::unexpected(std::move(image.error()));
  if (!(alpha ? *alpha : !fully_opaque(*image)))
    *image = codecs::convert_flat_image(*image, codecs::without_alpha(image->layout),
                                        image->sample_type);
  return image;
}

AutomationResult<EncodedFile> encode_document(const doc::Document &document,
                                              std::string_view format_text,
                                              const SaveOptions &options) {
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
