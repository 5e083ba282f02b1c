// QOI reading through the reference single-header decoder.
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#include "byte_order.hpp"
#include "image_reader.hpp"

#include <cstdlib>
#include <cstring>

namespace codecs::detail {

ReaderResult<ReaderHeader> qoi_header(Bytes bytes) {
  if (bytes.size() < 14 + 8 || std::memcmp(bytes.data(), "qoif", 4) != 0)
    return reader_fail(ReaderError::other("invalid QOI header"));
  ReaderHeader h;
  h.width = be32(bytes.data() + 4);
  h.height = be32(bytes.data() + 8);
  const std::uint8_t channels = bytes[12];
  if (channels != 3 && channels != 4)
    return reader_fail(ReaderError::other("invalid number of QOI channels"));
  if (bytes[13] > 1)
    return reader_fail(ReaderError::other("invalid QOI colour space"));
  h.color = channels == 3 ? ReaderColor::Rgb8 : ReaderColor::Rgba8;
  return h;
}

ReaderResult<ByteBlock> qoi_pixels(Bytes bytes, const ReaderHeader &header) {
  if (std::uint64_t{header.width} * header.height >= QOI_PIXELS_MAX)
    return reader_fail({ReaderError::Kind::Limits, "QOI image too large"});
  qoi_desc desc{};
  const int channels = header.color == ReaderColor::Rgb8 ? 3 : 4;
  void *pixels =
      qoi_decode(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 0x7fffffff)),
                 &desc, channels);
  if (pixels == nullptr)
    return reader_fail(ReaderError::other("invalid QOI data"));
  const std::size_t n = std::size_t{desc.width} * desc.height * channels;
  auto out = reader_buffer(n);
  if (out)
    std::memcpy(out->data(), pixels, n);
  std::free(pixels);
  return out;
}

} // namespace codecs::detail
