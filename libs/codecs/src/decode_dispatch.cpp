#include "codecs/decode.hpp"

#include "codecs/exif.hpp"
#include "codecs/tiff.hpp"
#include "codecs/xmp.hpp"
#include "format_registry.hpp"
#include "header_probes.hpp"

namespace codecs {
namespace {

std::uint16_t dpx_orientation_code(std::uint32_t code) {
  constexpr std::uint16_t table[] = {2, 4, 3, 5, 6, 8, 7};
  return code >= 1 && code <= 7 ? table[code - 1] : 1;
}

} // namespace

namespace detail {

std::uint16_t stored_orientation(Bytes bytes, ImageFormat format, const ImageMetadata &metadata) {
  switch (format) {
  case ImageFormat::Tiff:
    return tiff_page_orientation(bytes, std::nullopt);
  case ImageFormat::Dpx: {
    if (bytes.size() < 770)
      return 1;
    if (bytes[0] == 'S' && bytes[1] == 'D' && bytes[2] == 'P' && bytes[3] == 'X')
      return dpx_orientation_code((bytes[768] << 8) | bytes[769]);
    if (bytes[0] == 'X' && bytes[1] == 'P' && bytes[2] == 'D' && bytes[3] == 'S')
      return dpx_orientation_code((bytes[769] << 8) | bytes[768]);
    return 1;
  }
  case ImageFormat::Cineon:
    return bytes.size() >= 193 ? dpx_orientation_code(bytes[192]) : 1;
  case ImageFormat::Heif:
    return 1;
  default:
    return metadata.exif ? exif_orientation(*metadata.exif) : 1;
  }
}

void complete_resolution(ImageMetadata &m, ImageFormat format) {
  if (m.resolution || format == ImageFormat::Tiff)
    return;
  if (m.xmp)
    m.resolution = xmp_resolution(*m.xmp);
  if (!m.resolution && m.exif)
    m.resolution = exif_resolution(*m.exif);
}

} // namespace detail

CodecResult<FlatImage> decode_image(Bytes bytes, ImageFormat format, const DecodeLimits &limits) {
  if (format == ImageFormat::Avif)
    return fail(CodecError::decode(format, "decoding is not available for this format"));
  if (format == ImageFormat::Heif)
    return fail(
        CodecError::decode(format, "HEIC/HEIF support isn't included in this build of Sorvanta"));
  const detail::FormatFacts *codec = detail::find_codec(format);
  if (codec == nullptr || codec->decode == nullptr)
    return fail(CodecError::decode(format, "decoding is not available for this format"));
  auto image = codec->decode(bytes, limits);
  if (!image)
    return image;
  detail::complete_resolution(image->metadata, format);
  const std::uint16_t orientation = detail::stored_orientation(bytes, format, image->metadata);
  return finish_decoded_image(std::move(*image), orientation, limits);
}

CodecResult<FlatImage> decode_detected(Bytes bytes, const DecodeLimits &limits) {
  const std::uint8_t format = detect_format(bytes);
  if (format == kUnknownFormat)
    return fail(CodecError::unrecognized());
  return decode_image(bytes, static_cast<ImageFormat>(format), limits);
}

} // namespace codecs
