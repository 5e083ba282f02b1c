#pragma once
// The options of one save through `io::save_document`, and what every save route returns.

#include "codecs/save.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace io {

struct SaveOptions {
  // The path of the document the running command works on; absent outside a command. Handed
  // unchanged to the PSD writer.
  std::optional<std::string> document_path;
  // The flat encoders' choices (JPEG and WebP quality, DPX bits, ...), handed to every flat
  // encode.
  codecs::SaveOptions codec_options;
  // A Targa's bits per pixel: 24 drops the alpha, 32 keeps it; none keeps it only when some
  // pixel is not fully opaque.
  std::optional<std::uint8_t> tga_bits;
  // A ".psd" target is written as PSB, and TIFF layer data uses PSB-sized lengths.
  bool force_large = false;
  // A TIFF target keeps the layers; TIFF is flat otherwise.
  bool tiff_layers = false;
  // The XMP packet and the text metadata are not written (the EXIF block stays).
  bool omit_metadata = false;
  // PSD and PSB files get their JPEG preview resource.
  bool write_preview = false;
  bool maximize_compatibility = true;
};

struct SaveOutput {
  std::vector<std::uint8_t> bytes;
  // What the format could not keep, in the order it arose; empty when nothing was lost.
  std::vector<std::string> warnings;
};

} // namespace io
