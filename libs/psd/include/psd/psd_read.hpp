#pragma once
// Reading a whole PSD or PSB file into its model, in file order: header, colour mode data,
// image resources, the layer and mask information section (the layer info directly or, when the
// section holds none, from the first global "Lr16", "Lr32" or "Layr" block) and the image data
// section. Channel data stays compressed; the merged image is checked for completeness only.
// Every count and length is tested against the bytes that are there before anything is
// allocated from it.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <span>

namespace psd {

[[nodiscard]] PsdResult<PsdFile> read_psd_file(std::span<const std::uint8_t> bytes);

} // namespace psd
