#pragma once
// The general image reader of the small formats (GIF, BMP, TGA, ICO, QOI, Radiance HDR): each
// format parses its header into a `ReaderHeader` and then decodes the whole image into the
// interleaved samples of its colour type (16-bit and float samples little-endian), rows from
// the top. Its errors fall into three kinds that map onto `CodecError`.

#include "codecs/decode.hpp"

#include <expected>
#include <optional>
#include <string>

namespace codecs::detail {

enum class ReaderColor : std::uint8_t {
  L8,
  La8,
  Rgb8,
  Rgba8,
  L16,
  La16,
  Rgb16,
  Rgba16,
  Rgb32F,
  Rgba32F
};

struct [[nodiscard]] ReaderError {
  enum class Kind : std::uint8_t { Unsupported, Limits, Other };
  Kind kind = Kind::Other;
  std::string text;

  static ReaderError unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
  static ReaderError other(std::string t) { return {Kind::Other, std::move(t)}; }
};

template <class T> using ReaderResult = std::expected<T, ReaderError>;

inline std::unexpected<ReaderError> reader_fail(ReaderError e) {
  return std::unexpected(std::move(e));
}

struct ReaderHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ReaderColor color = ReaderColor::Rgba8;
  std::optional<ByteBlock> icc;
  std::optional<ByteBlock> exif;
};

std::uint64_t reader_bytes_per_pixel(ReaderColor c);
ChannelLayout reader_layout(ReaderColor c);
SampleType reader_sample_type(ReaderColor c);

CodecError image_error_to_codec_error(ImageFormat format, ReaderError error);

// Reads the header of one of the six formats and checks its size against the limits.
[[nodiscard]] CodecResult<ReaderHeader> open_image_reader(ImageFormat format, Bytes bytes,
                                                          const DecodeLimits &limits);

// Per-format header readers and decoders (the decoders run after `open_image_reader`).
[[nodiscard]] ReaderResult<ReaderHeader> qoi_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> qoi_pixels(Bytes bytes, const ReaderHeader &header);
[[nodiscard]] ReaderResult<ReaderHeader> hdr_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> hdr_pixels(Bytes bytes, const ReaderHeader &header);
[[nodiscard]] ReaderResult<ReaderHeader> tga_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> tga_pixels(Bytes bytes, const ReaderHeader &header);
[[nodiscard]] ReaderResult<ReaderHeader> bmp_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> bmp_pixels(Bytes bytes, const ReaderHeader &header);
[[nodiscard]] ReaderResult<ReaderHeader> ico_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> ico_pixels(Bytes bytes, const ReaderHeader &header);
[[nodiscard]] ReaderResult<ReaderHeader> gif_header(Bytes bytes);
[[nodiscard]] ReaderResult<ByteBlock> gif_pixels(Bytes bytes, const ReaderHeader &header);

// A zero-filled buffer of the given size, or a limits error when memory cannot be had.
[[nodiscard]] ReaderResult<ByteBlock> reader_buffer(std::uint64_t bytes);

} // namespace codecs::detail

namespace codecs {

// The flat decode of the six formats: header, limits, pixels, ICC and EXIF, and for GIF the
// frames warning.
[[nodiscard]] CodecResult<FlatImage> decode_with_image_reader(Bytes bytes, ImageFormat format,
                                                              const DecodeLimits &limits);

template <ImageFormat F>
[[nodiscard]] CodecResult<FlatImage> decode_via_reader(Bytes bytes, const DecodeLimits &limits) {
  return decode_with_image_reader(bytes, F, limits);
}

} // namespace codecs
