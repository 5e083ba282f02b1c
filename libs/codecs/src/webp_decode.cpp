// WebP reading over libwebp: the container through the demuxer, still images through the
// decoder, animations through the animation decoder (first frame as composed on the canvas).

#include "alloc.hpp"
#include "codecs/webp.hpp"
#include "tiff_ifd.hpp"

#include <fmt/format.h>
#include <limits>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace codecs {
namespace {

constexpr ImageFormat kWebP = ImageFormat::WebP;

struct DemuxDeleter {
  void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};
struct AnimDeleter {
  void operator()(WebPAnimDecoder *d) const { WebPAnimDecoderDelete(d); }
};

struct OpenedWebP {
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;
  bool animated = false;
  std::uint32_t frames = 1;
  ChannelLayout layout = ChannelLayout::Rgb;
  std::uint64_t memory_limit = 0;
};

const char *status_text(VP8StatusCode s) {
  switch (s) {
  case VP8_STATUS_OUT_OF_MEMORY:
    return "out of memory";
  case VP8_STATUS_INVALID_PARAM:
    return "invalid parameter";
  case VP8_STATUS_BITSTREAM_ERROR:
    return "bitstream error";
  case VP8_STATUS_UNSUPPORTED_FEATURE:
    return "unsupported feature";
  case VP8_STATUS_SUSPENDED:
    return "suspended";
  case VP8_STATUS_USER_ABORT:
    return "user abort";
  case VP8_STATUS_NOT_ENOUGH_DATA:
    return "not enough data";
  default:
    return "decoding failed";
  }
}

CodecResult<OpenedWebP> open_webp(Bytes bytes, const DecodeLimits &limits) {
  OpenedWebP w;
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK)
    return fail(CodecError::malformed(kWebP, status_text(status)));
  const WebPData data{bytes.data(), bytes.size()};
  w.demux.reset(WebPDemux(&data));
  if (!w.demux)
    return fail(CodecError::malformed(kWebP, "invalid container"));
  w.memory_limit = limits.max_alloc;
  w.width = WebPDemuxGetI(w.demux.get(), WEBP_FF_CANVAS_WIDTH);
  w.height = WebPDemuxGetI(w.demux.get(), WEBP_FF_CANVAS_HEIGHT);
  w.alpha = features.has_alpha != 0;
  w.animated = features.has_animation != 0;
  w.frames = WebPDemuxGetI(w.demux.get(), WEBP_FF_FRAME_COUNT);
  w.layout = w.alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  const int channels = w.alpha ? 4 : 3;
  if (auto ok = check_decode_limits(limits, w.width, w.height, channels); !ok)
    return fail(ok.error());
  const std::uint64_t needed = std::uint64_t{w.width} * w.height * channels;
  const std::uint64_t n = bytes.size();
  std::uint64_t allowance = std::numeric_limits<std::uint64_t>::max();
  if (n < (1ull << 48)) {
    std::uint64_t a = (n << 16);
    if (!__builtin_add_overflow(a, 1'048'576, &a))
      allowance = a;
  }
  if (needed > allowance)
    return fail(CodecError::limit(
        fmt::format("a {} byte file cannot hold {} bytes of image data", n, needed)));
  return w;
}

std::optional<ByteBlock> read_chunk(const OpenedWebP &w, const char *fourcc) {
  WebPChunkIterator it;
  if (!WebPDemuxGetChunk(w.demux.get(), fourcc, 1, &it))
    return std::nullopt;
  std::optional<ByteBlock> out;
  if (it.chunk.size <= w.memory_limit)
    out = ByteBlock(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return out;
}

CodecResult<void> decode_first_frame(Bytes bytes, const OpenedWebP &w, std::uint8_t *out,
                                     std::size_t size) {
  const int stride = static_cast<int>(w.width * (w.alpha ? 4 : 3));
  if (!w.animated) {
    const std::uint8_t *ok = w.alpha
                                 ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out, size, stride)
                                 : WebPDecodeRGBInto(bytes.data(), bytes.size(), out, size, stride);
    if (!ok)
      return fail(CodecError::malformed(kWebP, "image data could not be decoded"));
    return {};
  }
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, &options));
  std::uint8_t *frame = nullptr;
  int timestamp = 0;
  if (!dec || !WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp))
    return fail(CodecError::malformed(kWebP, "animation frame could not be decoded"));
  const std::size_t pixels = std::size_t{w.width} * w.height;
  for (std::size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < (w.alpha ? 4 : 3); ++c)
      out[i * (w.alpha ? 4 : 3) + c] = frame[i * 4 + c];
  return {};
}

} // namespace

CodecResult<FlatImage> decode_webp(Bytes bytes, const DecodeLimits &limits) {
  auto opened = open_webp(bytes, limits);
  if (!opened)
    return fail(opened.error());
  const OpenedWebP &w = *opened;
  std::uint64_t size = 0;
  if (__builtin_mul_overflow(std::uint64_t{w.width} * w.height, std::uint64_t(w.alpha ? 4 : 3),
                             &size))
    return fail(CodecError::malformed(kWebP, "image too large"));
  auto buffer = detail::alloc_image(size);
  if (!buffer)
    return fail(buffer.error());
  if (auto ok = decode_first_frame(bytes, w, buffer->data(), buffer->size()); !ok)
    return fail(ok.error());
  std::optional<ByteBlock> icc = read_chunk(w, "ICCP");
  std::optional<ByteBlock> exif = read_chunk(w, "EXIF");
  std::optional<ByteBlock> xmp = read_chunk(w, "XMP ");
  auto image =
      new_flat_image(w.width, w.height, w.layout, FlatSamples{SampleType::U8, std::move(*buffer)});
  if (!image)
    return image;
  image->icc = std::move(icc);
  image->metadata.exif = std::move(exif);
  if (xmp && detail::valid_utf8(*xmp))
    image->metadata.xmp = std::string(xmp->begin(), xmp->end());
  if (w.animated && w.frames >= 2)
    image->warnings.push_back(LoadWarning::frames(w.frames));
  return image;
}

} // namespace codecs
