#pragma once
// Serialising a PsdFile: the five sections in file order, every length field 4 or 8 bytes as
// the format demands (PSB widens the layer and mask section, the layer info and the long-length
// block keys; colour mode data, image resources and the global layer mask info keep 4 bytes),
// the layer info either in its section or inside the global block that `layer_info_block`
// places. Everything in the model is final: channels are already compressed, nothing is
// re-encoded. Returns the whole file or an error, never a part of it.

#include "psd/psd_error.hpp"
#include "psd/psd_file.hpp"

#include <expected>

namespace psd {

[[nodiscard]] std::expected<std::vector<std::uint8_t>, PsdError>
write_psd_file(const PsdFile &file);

// The layer and mask information section alone (its length field included).
[[nodiscard]] std::expected<void, PsdError> write_layer_and_mask_section(Bytes &out,
                                                                         const PsdFile &file);

} // namespace psd
