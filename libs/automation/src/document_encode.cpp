/*
 * Encodes a whole document into the bytes of one file through io::save_document. encode_document
 * first refuses formats that can be read but not written, then chooses the text to route by, and
 * turns failures into format errors.
 */
#include "document_encode.hpp"

#include "codecs/image_format.hpp"
#include "io/save_document.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

// The text the dispatcher routes by and names a bundle after: the file's name when it ends in
// the same format, else the bare format, which names no file.
std::string_view dispatch_text(std::string_view format, std::string_view file_name) {
  // With format "png", the file name "a.png" is passed on whole, while "a.tga" is dropped in
  // favour of "png".
  return io::save_extension(file_name) == io::save_extension(format) ? file_name : format;
}

AutomationError save_error(const io::IoError &error, std::string_view format_text) {
  if (error.kind == io::IoError::Kind::UnknownFormat)
    return AutomationError::format(fmt::format(
        "cannot save in the format `{}`: it is not one this build writes", format_text));
  return AutomationError::format(io::save_error_text(error, format_text));
}

} // namespace

AutomationResult<io::SaveOutput> encode_document(const doc::Document &document,
                                                 std::string_view format_text,
                                                 std::string_view file_name,
                                                 const io::SaveOptions &options) {
  // Only a format the codecs know can be called read only. An unknown code goes on to
  // save_document, which can route formats outside that table and reports the ones it cannot
  // write.
  const std::uint8_t code = codecs::format_from_path(io::save_extension(format_text));
  if (code != codecs::kUnknownFormat &&
      !codecs::format_capabilities(static_cast<codecs::ImageFormat>(code)).can_encode)
    return std::unexpected(AutomationError::format(
        fmt::format("cannot save in the format `{}`: {} files are read only", format_text,
                    codecs::format_display_name(static_cast<codecs::ImageFormat>(code)))));
  auto saved = io::save_document(document, dispatch_text(format_text, file_name), options);
  if (!saved)
    return std::unexpected(save_error(saved.error(), format_text));
  return std::move(*saved);
}

} // namespace automation
