/*
 * Turns a document into the encoded bytes of a single-image format. save_flat runs the steps in
 * order: pixels, taken from the one plain layer or from the compositor, then metadata, then
 * encode_flat_image, which asks the codec for its warnings before it encodes. A FlatImage carries
 * the result from step to step, and the first failure ends the save with an IoError. Cancellation
 * is checked before the pixels are made and again before the encode, not within either step.
 */
#include "io/flat_save.hpp"
#include "io/save_document.hpp"

#include "flat_plain_pixels.hpp"
#include "io/flat_layout.hpp"
#include "io/flat_opacity.hpp"

#include "cms/profile_writer.hpp"
#include "codecs/save.hpp"
#include "compose/merged.hpp"
#include "raster/region.hpp"

namespace io {
namespace {

constexpr float kDefaultDpi = 72;

// Merges the whole canvas with alpha kept: the surface format asks for it and flat_channel_layout
// gives layouts with alpha, so bytes and layout agree on the pixel size.
std::expected<codecs::FlatImage, IoError> flatten(const doc::Document &document) {
  const codecs::ChannelLayout layout = flat_channel_layout(document.mode);
  const codecs::SampleType sample = flat_sample_type(document.depth);
  // The mode comes from the layout, not from the document: a Duotone document has layout GrayA and
  // is therefore composed as Grayscale, two samples per pixel.
  const color::PixelFormat format{flat_layout_mode(layout), document.depth, true};
  const geom::IntRect canvas = doc::canvas_rect(document);
  const raster::Surface merged = compose::flatten_to_surface(document, canvas, format);
  auto image = codecs::new_flat_image(static_cast<std::uint32_t>(canvas.width()),
                                      static_cast<std::uint32_t>(canvas.height()), layout,
                                      {sample, raster::read_rect_bytes(merged, canvas)});
  if (!image)
    return std::unexpected(IoError::codec(image.error().display()));
  // The codec's result has another error type, so the image is moved out of it.
  return std::move(*image);
}

void attach_metadata(const doc::Document &document, bool omit_metadata, codecs::FlatImage &image) {
  // A profile that yields no bytes is passed over and the save goes on.
  if (document.icc_profile)
    if (auto bytes = cms::profile_icc_bytes(*document.icc_profile))
      image.icc = *bytes;
  if (document.metadata.exif)
    image.metadata.exif = *document.metadata.exif;
  if (!omit_metadata)
    image.metadata.xmp = document.metadata.xmp;
  // 72 ppi is what a file without a resolution opens with; writing it would only add a warning
  // for every format that cannot hold one.
  if (document.resolution_dpi != kDefaultDpi)
    image.metadata.resolution =
        codecs::Resolution{document.resolution_dpi, document.resolution_dpi};
}

// Only a Targa with a given depth fixes the choice: 32 gives true, 24 false. Otherwise there is no
// value and the pixels decide.
AlphaChoice alpha_choice(codecs::ImageFormat format, const SaveOptions &options) {
  if (format == codecs::ImageFormat::Tga && options.tga_bits)
    return *options.tga_bits == 32;
  return std::nullopt;
}

// A document that merges into its one layer's own pixels skips the compositor.
std::expected<codecs::FlatImage, IoError> flat_pixels(const doc::Document &document,
                                                      AlphaChoice alpha) {
  if (const raster::Surface *plain = plain_layer_surface(document))
    return plain_layer_image(document, *plain, alpha);
  return merged_pixels(document, alpha);
}

// These kinds end the save; any other kind is only passed on as text.
bool refuses_save(codecs::SaveWarning::Kind kind) {
  return kind == codecs::SaveWarning::Kind::NotWritable ||
         kind == codecs::SaveWarning::Kind::TooLarge;
}

} // namespace

std::expected<codecs::FlatImage, IoError> merged_pixels(const doc::Document &document,
                                                        std::optional<bool> alpha) {
  auto image = flatten(document);
  if (!image)
    return std::unexpected(std::move(image.error()));
  // The opacity scan runs only without a fixed choice. With no value, an opaque RGBA merge loses
  // its alpha; with true it keeps it.
  if (!(alpha ? *alpha : !fully_opaque(*image)))
    *image = codecs::convert_flat_image(*image, codecs::without_alpha(image->layout),
                                        image->sample_type);
  return image;
}

std::expected<SaveOutput, IoError> save_flat(const doc::Document &document,
                                             codecs::ImageFormat format, const SaveOptions &options,
                                             const ProgressToken &progress) {
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  auto image = flat_pixels(document, alpha_choice(format, options));
  if (!image)
    return std::unexpected(std::move(image.error()));
  // The metadata must be in place before the encode, since the codec's warnings are worked out
  // from the image as it stands.
  attach_metadata(document, options.omit_metadata, *image);
  if (progress.cancelled())
    return std::unexpected(IoError::cancelled());
  return encode_flat_image(*image, format, options, {});
}

std::expected<SaveOutput, IoError> encode_flat_image(const codecs::FlatImage &image,
                                                     codecs::ImageFormat format,
                                                     const SaveOptions &options,
                                                     std::vector<std::string> warnings) {
  // Warnings are asked for first, so a refusal costs no encode; it also discards the texts
  // collected so far.
  for (const codecs::SaveWarning &warning :
       codecs::save_warnings(image, format, options.codec_options)) {
    if (refuses_save(warning.kind))
      return std::unexpected(IoError::unsupported(warning.display()));
    warnings.push_back(warning.display());
  }
  auto bytes = codecs::save_image(image, format, options.codec_options);
  if (!bytes)
    return std::unexpected(IoError::codec(bytes.error().display()));
  return SaveOutput{std::move(*bytes), std::move(warnings)};
}

} // namespace io
