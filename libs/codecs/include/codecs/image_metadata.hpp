#pragma once
// What a file holds besides its pixels. The record owns all its blocks; copying it is a deep
// copy. Orientation is not a field: decoded images are upright and their EXIF and XMP say so.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace codecs {

using ByteBlock = std::vector<std::uint8_t>;

struct TextEntry {
  std::string key;
  std::string value;
  friend bool operator==(const TextEntry &, const TextEntry &) = default;
};

// Horizontal and vertical pixels per inch.
struct Resolution {
  float x = 0;
  float y = 0;
  friend bool operator==(const Resolution &, const Resolution &) = default;
};

struct ImageMetadata {
  std::vector<TextEntry> text;
  std::optional<ByteBlock> exif;
  std::optional<std::string> xmp;
  std::optional<ByteBlock> photoshop_resources;
  std::optional<ByteBlock> photoshop_layer_data;
  std::optional<Resolution> resolution;
  friend bool operator==(const ImageMetadata &, const ImageMetadata &) = default;
};

inline ImageMetadata clone_metadata(const ImageMetadata &m) { return m; }

} // namespace codecs
