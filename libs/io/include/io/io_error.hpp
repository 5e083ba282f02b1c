#pragma once
// The error of every open and save of other editors' documents: a kind and, except for a
// cancel, a message. `display()` gives the text users see: the kind's prefix ("OpenRaster: ",
// "codec: ", ...) followed by the message.

#include <cstdint>
#include <string>

namespace io {

struct IoError {
  enum class Kind : std::uint8_t {
    Pdn,
    Krita,
    OpenRaster,
    Psd,
    Codec,
    UnknownFormat,
    Unsupported,
    Bundle,
    Raw,
    Svg,
    Cancelled,
  };
  Kind kind = Kind::OpenRaster;
  std::string text;

  static IoError open_raster(std::string text) { return {Kind::OpenRaster, std::move(text)}; }
  static IoError codec(std::string text) { return {Kind::Codec, std::move(text)}; }
  static IoError unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }
  static IoError bundle(std::string text) { return {Kind::Bundle, std::move(text)}; }
  static IoError cancelled() { return {Kind::Cancelled, {}}; }

  std::string display() const;
};

// The display text of an error, as `IoError::display` gives it.
[[nodiscard]] inline std::string io_error_fmt(const IoError &error) { return error.display(); }

} // namespace io
