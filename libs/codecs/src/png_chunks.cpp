#include "png_chunks.hpp"

#include "byte_order.hpp"

#include <zlib.h>

namespace codecs::detail {

void walk_png_chunks(std::span<const std::uint8_t> bytes,
                     const std::function<bool(const PngChunk &)> &fn) {
  std::size_t pos = 8;
  while (pos + 12 <= bytes.size()) {
    const std::uint32_t length = be32(bytes.data() + pos);
    if (length > bytes.size() - pos - 12)
      return;
    PngChunk chunk;
    chunk.type = std::string_view(reinterpret_cast<const char *>(bytes.data() + pos + 4), 4);
    chunk.data = bytes.subspan(pos + 8, length);
    const std::uint32_t stored = be32(bytes.data() + pos + 8 + length);
    const uLong crc = crc32(0, bytes.data() + pos + 4, length + 4);
    chunk.crc_ok = crc == stored;
    if (!fn(chunk) || chunk.type == "IEND")
      return;
    pos += 12 + length;
  }
}

} // namespace codecs::detail
