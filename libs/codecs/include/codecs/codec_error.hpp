#pragma once
// The error of every codec operation. Formats appear in error texts by their variant name.

#include "codecs/image_format.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace codecs {

struct [[nodiscard]] CodecError {
  enum class Kind : std::uint8_t {
    Unrecognized,
    Decode,
    Malformed,
    LimitExceeded,
    Encode,
    InvalidImage
  };
  Kind kind = Kind::Unrecognized;
  ImageFormat format = ImageFormat::Png; // meaningful for Decode, Malformed and Encode
  std::string message;

  static CodecError unrecognized() { return {Kind::Unrecognized, ImageFormat::Png, {}}; }
  static CodecError decode(ImageFormat f, std::string m) { return {Kind::Decode, f, std::move(m)}; }
  static CodecError malformed(ImageFormat f, std::string m) {
    return {Kind::Malformed, f, std::move(m)};
  }
  static CodecError limit(std::string m) {
    return {Kind::LimitExceeded, ImageFormat::Png, std::move(m)};
  }
  static CodecError encode(ImageFormat f, std::string m) { return {Kind::Encode, f, std::move(m)}; }
  static CodecError invalid(std::string m) {
    return {Kind::InvalidImage, ImageFormat::Png, std::move(m)};
  }

  std::string display() const;
};

// The display text of an error.
std::string codec_error_fmt(const CodecError &e);

template <class T> using CodecResult = std::expected<T, CodecError>;

inline std::unexpected<CodecError> fail(CodecError e) { return std::unexpected(std::move(e)); }

} // namespace codecs
