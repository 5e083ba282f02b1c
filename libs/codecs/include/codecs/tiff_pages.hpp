#pragma once
// The pages (image directories) of a TIFF or BigTIFF file, from its header and directory chains
// alone: the main chain and the SubIFD chains, depth first.

#include "codecs/decode.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace codecs {

struct TiffPage {
  std::optional<std::size_t> parent; // the page whose SubIFD list holds this one
  std::uint64_t offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t samples_per_pixel = 1;
  std::uint64_t bits_per_sample = 1;
  int subfile_kind = 0; // 0 full image, 1 reduced resolution, 2 transparency mask
};

struct TiffPages {
  std::vector<TiffPage> pages;
  bool little_endian = true;
  bool big_tiff = false;
  bool complete = true; // the walk reached the natural end of every chain
};

[[nodiscard]] CodecResult<TiffPages> tiff_header_pages(Bytes bytes);

} // namespace codecs
