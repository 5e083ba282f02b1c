#pragma once
// Estimates of how a file was encoded, read from its headers alone. They never fail: data they
// cannot follow gives no estimate.

#include "codecs/decode.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace codecs {

struct JpegQuantTable {
  std::array<std::uint16_t, 64> entries{}; // natural (row-major) order
  bool sixteen_bit = false;
};

// The quality 1-100 whose scaled example tables lie closest to the file's tables 0 and 1.
[[nodiscard]] std::optional<std::uint8_t> estimate_jpeg_quality(Bytes bytes);
[[nodiscard]] std::uint64_t jpeg_quality_distance(const JpegQuantTable &table,
                                                  const std::array<std::uint16_t, 64> &example,
                                                  unsigned quality);

// How a WebP file's first image was encoded.
struct WebpEncoding {
  enum class Kind : std::uint8_t { NoImageChunk, Lossless, LossyUnknownQuality, Lossy };
  Kind kind = Kind::NoImageChunk;
  std::uint8_t quality = 0; // 0-100, for Lossy only
  friend bool operator==(const WebpEncoding &, const WebpEncoding &) = default;
};

// `chunks` are the bytes after the 12-byte RIFF/WEBP header, which the caller has checked;
// `nested` is false from the caller (true inside an animation frame).
[[nodiscard]] WebpEncoding estimate_webp_encoding(Bytes chunks, bool nested = false) noexcept;

} // namespace codecs
