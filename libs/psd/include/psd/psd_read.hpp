#pragma once
// Reading a whole PSD or PSB file into its model, in file order: header, colour mode data,
// image resources, the layer and mask information section (the layer info directly or, when the
// section holds none, from the first global "Lr16", "Lr32" or "Layr" block) and the image data
// section. Channel data stays compressed; the merged image is checked for completeness only.
// Every count and length is tested against the bytes that are there before anything is
// allocated from it. A global layer block that does not parse is kept among the global blocks
// and the file reads without layers; `layer_block_error` tells why.

#include "psd/cursor.hpp"
#include "psd/psd_file.hpp"

#include <optional>
#include <span>

namespace psd {

[[nodiscard]] PsdResult<PsdFile> read_psd_file(std::span<const std::uint8_t> bytes);

struct LayerBlockError {
  std::size_t block = 0; // index among the global blocks
  PsdError error;
};
// Without layer info: the first global "Layr", "Lr16" or "Lr32" block and why it does not parse.
[[nodiscard]] std::optional<LayerBlockError> layer_block_error(const PsdFile &file);

} // namespace psd
