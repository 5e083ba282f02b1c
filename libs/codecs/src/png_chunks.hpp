#pragma once
// Walking the chunks of a PNG byte stream (after the 8-byte signature).

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace codecs::detail {

struct PngChunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  std::uint32_t stored_crc = 0;

  // Whether the stored checksum matches type and data; computed on asking, since most walks
  // skip the image data, which is most of the file.
  [[nodiscard]] bool crc_ok() const noexcept;
};

// Calls fn for each whole chunk up to and including IEND; stops early when fn returns false or
// a chunk runs past the end.
void walk_png_chunks(std::span<const std::uint8_t> bytes,
                     const std::function<bool(const PngChunk &)> &fn);

} // namespace codecs::detail
