#pragma once
// Hand-built PNG files for tests: chunks with their checksums and a simple image data stream.

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace codecs::testing {

inline std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline void add_chunk(std::vector<std::uint8_t> &png, const char *type,
                      const std::vector<std::uint8_t> &data) {
  auto len = be32(static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), len.begin(), len.end());
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
  if (!data.empty())
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  auto c = be32(static_cast<std::uint32_t>(crc));
  png.insert(png.end(), c.begin(), c.end());
}

inline std::vector<std::uint8_t> ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour) {
  auto d = be32(w);
  auto hh = be32(h);
  d.insert(d.end(), hh.begin(), hh.end());
  d.insert(d.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0, 0, 0});
  return d;
}

// Rows given without filter bytes; each gets filter type 0.
inline std::vector<std::uint8_t> idat(const std::vector<std::vector<std::uint8_t>> &rows) {
  std::vector<std::uint8_t> raw;
  for (const auto &r : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> png_signature() {
  return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
}

inline std::vector<std::uint8_t> text_data(const std::string &key, const std::string &value) {
  std::vector<std::uint8_t> d(key.begin(), key.end());
  d.push_back(0);
  d.insert(d.end(), value.begin(), value.end());
  return d;
}

// The chunks of a PNG file in order: (type, data).
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>>
png_chunks(const std::vector<std::uint8_t> &png) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  std::size_t p = 8;
  while (p + 12 <= png.size()) {
    const std::uint32_t n =
        (std::uint32_t{png[p]} << 24) | (png[p + 1] << 16) | (png[p + 2] << 8) | png[p + 3];
    out.emplace_back(std::string(png.begin() + p + 4, png.begin() + p + 8),
                     std::vector<std::uint8_t>(png.begin() + p + 8, png.begin() + p + 8 + n));
    p += 12 + n;
  }
  return out;
}

} // namespace codecs::testing
