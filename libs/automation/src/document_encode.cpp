#include "document_encode.hpp"

#include "codecs/image_format.hpp"
#include "engine/save_options_params.hpp"
#include "io/save_document.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

io::SaveOptions dispatcher_options(const SaveOptions &options) {
  io::SaveOptions out;
  out.codec_options = options.codec;
  out.codec_options.dpx_bits = engine::dpx_codec_bits(options.codec.dpx_bits);
  out.tga_bits = options.tga_bits;
  out.tiff_layers = options.tiff_layers;
  return out;
}

AutomationError save_error(const io::IoError &error, std::string_view format_text) {
  if (error.kind == io::IoError::Kind::UnknownFormat)
    return AutomationError::format(fmt::format(
        "cannot save in the format `{}`: it is not one this build writes", format_text));
  return AutomationError::format(io::save_error_text(error, format_text));
}

} // namespace

AutomationResult<EncodedFile> encode_document(const doc::Document &document,
                                              std::string_view format_text,
                                              const SaveOptions &options) {
  const std::uint8_t code = codecs::format_from_path(io::save_extension(format_text));
  if (code != codecs::kUnknownFormat &&
      !codecs::format_capabilities(static_cast<codecs::ImageFormat>(code)).can_encode)
    return std::unexpected(AutomationError::format(
        fmt::format("cannot save in the format `{}`: {} files are read only", format_text,
                    codecs::format_display_name(static_cast<codecs::ImageFormat>(code)))));
  auto saved = io::save_document(document, format_text, dispatcher_options(options));
  if (!saved)
    return std::unexpected(save_error(saved.error(), format_text));
  return EncodedFile{std::move(saved->bytes), std::move(saved->warnings)};
}

} // namespace automation
