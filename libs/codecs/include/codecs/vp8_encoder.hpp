#pragma once
// The system's own lossy WebP encoder: 8-bit RGB(A) pixels become YUV 4:2:0 planes, one VP8 key
// frame, and a RIFF/WebP file with optional ALPH, ICCP, EXIF and XMP chunks.
//
// Calling contract: every function works on its caller's thread, keeps no state between calls
// and returns the whole result in memory. Identical input always gives identical bytes.

#include "codecs/codec_error.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace codecs {

inline constexpr std::uint32_t kVp8MaxSide = 16383;

// Source planes of one frame: chroma planes are ceil(width / 2) x ceil(height / 2).
struct YuvFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> y, u, v;
};

struct [[nodiscard]] Vp8Error {
  std::string message;
  std::string display() const { return message; }
  friend bool operator==(const Vp8Error &, const Vp8Error &) = default;
};

// Interleaved 8-bit RGB (3 channels) or RGBA (4; alpha ignored) pixels, row-major.
[[nodiscard]] YuvFrame yuv_frame_from_rgb(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                          std::uint32_t height, int channels);

// Quality 0..255, values above 100 count as 100.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Vp8Error>
encode_vp8_frame(const YuvFrame &frame, int quality);

void write_riff_chunk(std::vector<std::uint8_t> &out, const char (&fourcc)[5],
                      std::span<const std::uint8_t> payload);

// The lossy path of the WebP writer.
[[nodiscard]] CodecResult<ByteBlock> write_lossy_webp(const FlatImage &image,
                                                      const SaveOptions &options);

} // namespace codecs
