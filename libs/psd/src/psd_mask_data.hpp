#pragma once
// The mask data of a layer record: parsed when it fits the layout its flags announce, else
// kept raw; written back in the order it was read.

#include "psd/psd_file.hpp"

#include <span>

namespace psd {

MaskBlock parse_mask_data(std::span<const std::uint8_t> bytes);
void write_mask_data(Bytes &out, const MaskBlock &mask);
std::uint64_t mask_data_size(const MaskBlock &mask);

} // namespace psd
