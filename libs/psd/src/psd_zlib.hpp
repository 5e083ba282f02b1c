#pragma once
// The zlib side of channel compression that the encoder shares: one stream at level 6.

#include "psd/psd_compression.hpp"

namespace psd {

std::vector<std::uint8_t> deflate_samples(std::span<const std::uint8_t> samples);

} // namespace psd
