#include "codecs/probe.hpp"

#include "codecs/exif.hpp"
#include "codecs/exr_read.hpp"
#include "image_reader.hpp"

#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace codecs {
namespace {

struct Probed {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<ByteBlock> exif;
};

struct DemuxDeleter {
  void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};

CodecResult<Probed> probe_webp(Bytes bytes, const DecodeLimits &limits) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    return fail(CodecError::malformed(ImageFormat::WebP, "invalid WebP header"));
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
  if (!demux)
    return fail(CodecError::malformed(ImageFormat::WebP, "invalid container"));
  Probed p{WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
           WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT), std::nullopt};
  if (auto ok = check_decode_limits(limits, p.width, p.height, features.has_alpha ? 4 : 3); !ok)
    return fail(ok.error());
  WebPChunkIterator it;
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &it)) {
    if (it.chunk.size <= limits.max_alloc)
      p.exif = ByteBlock(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  return p;
}

// The data window of the part the flat decode would open; EXR files are never turned.
CodecResult<Probed> probe_exr(Bytes bytes, const DecodeLimits &limits) {
  constexpr ImageFormat kExr = ImageFormat::OpenExr;
  auto headers = read_exr_headers(bytes, limits);
  if (!headers)
    return fail(headers.error());
  if (headers->deep)
    return fail(CodecError::decode(kExr, "no header-only size probe for deep data"));
  const std::size_t index = pick_exr_part(*headers);
  if (index >= headers->parts.size())
    return fail(CodecError::malformed(kExr, "no parts"));
  const ExrPartInfo &part = headers->parts[index];
  if (exr_part_score(part) == 0)
    return fail(CodecError::decode(kExr, "no R/G/B or Y channels"));
  return Probed{part.width, part.height, std::nullopt};
}

} // namespace

CodecResult<std::pair<std::uint32_t, std::uint32_t>> probe_image_size(Bytes bytes) {
  const DecodeLimits limits; // 2^30 pixels, 8 GiB, 262144 x 262144
  const std::uint8_t detected = detect_format(bytes);
  if (detected == kUnknownFormat)
    return fail(CodecError::unrecognized());
  const auto format = static_cast<ImageFormat>(detected);
  CodecResult<Probed> probed = fail(CodecError::decode(format, "no header-only size probe"));
  switch (format) {
  case ImageFormat::Avif:
  case ImageFormat::Heif:
    return fail(CodecError::decode(format, "decoding is not available for this format"));
  case ImageFormat::WebP:
    probed = probe_webp(bytes, limits);
    break;
  case ImageFormat::OpenExr:
    probed = probe_exr(bytes, limits);
    break;
  case ImageFormat::Gif:
  case ImageFormat::Bmp:
  case ImageFormat::Tga:
  case ImageFormat::Ico:
  case ImageFormat::Qoi:
  case ImageFormat::Hdr: {
    auto header = detail::open_image_reader(format, bytes, limits);
    if (!header)
      return fail(header.error());
    probed = Probed{header->width, header->height, std::move(header->exif)};
    break;
  }
  default:
    break;
  }
  if (!probed)
    return fail(probed.error());
  const std::uint16_t orientation = probed->exif ? exif_orientation(*probed->exif) : 1;
  if (orientation >= 5 && orientation <= 8)
    return std::pair{probed->height, probed->width};
  return std::pair{probed->width, probed->height};
}

} // namespace codecs
