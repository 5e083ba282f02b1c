#include "codecs/codec_error.hpp"

#include <fmt/format.h>

namespace codecs {

std::string CodecError::display() const {
  switch (kind) {
  case Kind::Unrecognized:
    return "unrecognized image format";
  case Kind::Decode:
    return fmt::format("{}: {}", format_variant_name(format), message);
  case Kind::Malformed:
    return fmt::format("{}: malformed data: {}", format_variant_name(format), message);
  case Kind::LimitExceeded:
    return fmt::format("limit exceeded: {}", message);
  case Kind::Encode:
    return fmt::format("{}: encode failed: {}", format_variant_name(format), message);
  case Kind::InvalidImage:
    return fmt::format("invalid image: {}", message);
  }
  return message;
}

std::string codec_error_fmt(const CodecError &e) { return e.display(); }

} // namespace codecs
