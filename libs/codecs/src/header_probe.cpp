#include "codecs/header_probe.hpp"

#include "header_probes.hpp"

namespace codecs {

CodecResult<ImageHeader> probe_image_header(Bytes bytes) {
  const DecodeLimits limits;
  const std::uint8_t detected = detect_format(bytes);
  if (detected == kUnknownFormat)
    return fail(CodecError::unrecognized());
  const auto format = static_cast<ImageFormat>(detected);
  CodecResult<ImageHeader> header = fail(CodecError::decode(format, "no header-only read"));
  switch (format) {
  case ImageFormat::Tiff:
    header = detail::probe_tiff_header(bytes, limits);
    break;
  case ImageFormat::Png:
    header = detail::probe_png_header(bytes, limits);
    break;
  case ImageFormat::Jpeg:
    header = detail::probe_jpeg_header(bytes, limits);
    break;
  default:
    break;
  }
  if (!header)
    return header;
  detail::complete_resolution(header->metadata, format);
  const std::uint16_t orientation = detail::stored_orientation(bytes, format, header->metadata);
  // The decode turns the pixels upright; its limits are the same both ways round.
  if (orientation >= 5 && orientation <= 8)
    std::swap(header->width, header->height);
  return header;
}

} // namespace codecs
