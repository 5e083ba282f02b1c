// BMP files: the 14-byte file header in front of a device-independent bitmap.

#include "codecs/bmp.hpp"

#include "bmp_dib.hpp"
#include "byte_order.hpp"

namespace codecs {
namespace detail {
namespace {

ReaderResult<DibInfo> read_bmp(Bytes bytes) {
  if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M')
    return reader_fail(ReaderError::other("BMP signature not found"));
  return read_dib(bytes, 14, ByteView{bytes, false}.u32(10), false);
}

} // namespace

ReaderResult<ReaderHeader> bmp_header(Bytes bytes) {
  auto dib = read_bmp(bytes);
  if (!dib)
    return reader_fail(dib.error());
  ReaderHeader h;
  h.width = dib->width;
  h.height = dib->height;
  h.color = dib->has_alpha() ? ReaderColor::Rgba8 : ReaderColor::Rgb8;
  h.icc = std::move(dib->icc);
  return h;
}

ReaderResult<ByteBlock> bmp_pixels(Bytes bytes, const ReaderHeader &header) {
  auto dib = read_bmp(bytes);
  if (!dib)
    return reader_fail(dib.error());
  const int channels = header.color == ReaderColor::Rgba8 ? 4 : 3;
  auto out = reader_buffer(std::uint64_t{header.width} * header.height * channels);
  if (!out)
    return out;
  if (auto ok = decode_dib(bytes, *dib, channels, out->data()); !ok)
    return reader_fail(ok.error());
  return out;
}

} // namespace detail

CodecResult<std::optional<ByteBlock>> read_bmp_palette(Bytes bytes) {
  auto dib = detail::read_bmp(bytes);
  if (!dib)
    return fail(detail::image_error_to_codec_error(ImageFormat::Bmp, std::move(dib.error())));
  if (dib->palette.empty())
    return std::optional<ByteBlock>();
  return std::optional<ByteBlock>(std::move(dib->palette));
}

} // namespace codecs
