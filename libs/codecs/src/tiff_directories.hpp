#pragma once
// The directory list of a TIFF file: the main chain and the SubIFD chains, depth first.

#include "codecs/codec_error.hpp"
#include "tiff_ifd.hpp"

#include <optional>
#include <vector>

namespace codecs::detail {

struct TiffDirectoryInfo {
  std::optional<std::size_t> parent;
  std::uint64_t offset = 0;
  std::optional<std::uint16_t> photometric;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t samples_per_pixel = 1;
  std::uint64_t bits_per_sample = 1;
  std::uint64_t sample_format = 1;
  std::uint64_t compression = 1;
  bool tiled = false;
  bool planar = false;
  int subfile_kind = 0; // 0 full image, 1 reduced resolution, 2 transparency mask
};

struct TiffDirectoryList {
  std::vector<TiffDirectoryInfo> directories;
  bool complete = true; // the walk reached the natural end of every chain
};

[[nodiscard]] CodecResult<TiffDirectoryList> list_tiff_directories(const TiffView &view);

// The page the reader uses: the given index, or the first full-size main-chain image.
std::size_t default_tiff_page(const TiffDirectoryList &list);

} // namespace codecs::detail
