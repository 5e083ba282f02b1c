#pragma once
// What every layer importer of one PSD open reads: the parsed file, the formats its layers and
// masks take in the document, and the notes gathered on the way.

#include "pixel/pixel_format.hpp"
#include "psd/psd_file.hpp"

#include <string>
#include <vector>

namespace io {

struct PsdReadContext {
  const psd::PsdFile *file = nullptr;
  color::PixelFormat layer_format; // always with alpha
  std::size_t colour_channels = 0; // stored colour channels of a layer, 1 to 4
  bool invert_colour = false;      // CMYK stores ink inverted
  std::vector<std::string> warnings;
};

} // namespace io
