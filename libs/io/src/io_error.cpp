/*
 * Turns an error's kind and text into one line of message, putting the kind's prefix before the
 * text.
 */
#include "io/io_error.hpp"

#include <fmt/format.h>

namespace io {

std::string IoError::display() const {
  switch (kind) {
  case Kind::Pdn:
    return fmt::format("PDN: {}", text);
  case Kind::Krita:
    return fmt::format("Krita: {}", text);
  case Kind::OpenRaster:
    return fmt::format("OpenRaster: {}", text);
  case Kind::Psd:
    return fmt::format("PSD: {}", text);
  case Kind::Codec:
    return fmt::format("codec: {}", text);
  case Kind::UnknownFormat:
    return fmt::format("unknown file format: {}", text);
  case Kind::Unsupported:
    return fmt::format("unsupported: {}", text);
  case Kind::Bundle:
    return fmt::format("velmar: {}", text);
  case Kind::Svg:
    return fmt::format("SVG: {}", text);
  // The text is ignored for a cancel.
  case Kind::Cancelled:
    return "cancelled";
  // Leaves the switch so that the text is returned as it stands, with no prefix.
  case Kind::Raw:
    break;
  }
  return text;
}

} // namespace io
