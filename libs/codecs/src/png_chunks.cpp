/*
 * Steps through PNG chunks, handing the callback views into the caller's bytes, so no data is
 * copied and a chunk is usable only while those bytes live.
 */
#include "png_chunks.hpp"

#include "byte_order.hpp"

#include <zlib.h>

namespace codecs::detail {

bool PngChunk::crc_ok() const noexcept {
  // The type's four bytes lie just before the data in the stream.
  const auto *start = reinterpret_cast<const Bytef *>(type.data());
  return crc32_z(0, start, data.size() + 4) == stored_crc;
}

void walk_png_chunks(std::span<const std::uint8_t> bytes,
                     const std::function<bool(const PngChunk &)> &fn) {
  std::size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const std::uint32_t length = be32(bytes.data() + pos);
    // The loop condition keeps this subtraction from wrapping, and the length check keeps the data
    // and checksum reads inside the buffer.
    if (length > bytes.size() - pos - 12)
      return;
    PngChunk chunk;
    chunk.type = std::string_view(reinterpret_cast<const char *>(bytes.data() + pos + 4), 4);
    chunk.data = bytes.subspan(pos + 8, length);
    chunk.stored_crc = be32(bytes.data() + pos + 8 + length);
    if (!fn(chunk) || chunk.type == "IEND")
      return;
    pos += 12 + length;
  }
}

} // namespace codecs::detail
