#pragma once
// The options of saving a document to a flat format: the codec's encoder options (JPEG and WebP
// quality, WebP lossless, DPX bits) plus the choices made on the document before encoding.

#include "codecs/save.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace automation {

struct SaveOptions {
  // Its dpx_bits holds the DPX bits per sample (8, 10, 12 or 16; 255: 8 for an 8-bit document,
  // else 16), turned into the encoder's own code when the document is encoded.
  codecs::SaveOptions codec;
  bool tiff_layers = false;
  // 24 or 32; absent: 32 with transparency, else 24.
  std::optional<std::uint8_t> tga_bits;
};

// An encoded file: its bytes and what the format could not keep.
struct EncodedFile {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> warnings;
};

} // namespace automation
