// The lossy WebP writer: our own VP8 key frame in a RIFF container we assemble ourselves, with
// the alpha plane stored raw in an ALPH chunk.

#include "codecs/vp8_encoder.hpp"
#include "writer_support.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <new>

namespace codecs {
namespace {

constexpr ImageFormat kWebP = ImageFormat::WebP;

std::span<const std::uint8_t> as_bytes(const std::string &s) {
  return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

void put_le(std::vector<std::uint8_t> &out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The ALPH payload (header byte and the fourth byte of every pixel), or nothing when every
// pixel is opaque.
std::optional<std::vector<std::uint8_t>> alpha_plane(const FlatImage &rgba) {
  std::vector<std::uint8_t> plane;
  plane.reserve(rgba.samples.size() / 4 + 1);
  plane.push_back(0); // no compression, filtering or pre-processing
  for (std::size_t i = 3; i < rgba.samples.size(); i += 4)
    plane.push_back(rgba.samples[i]);
  if (std::all_of(plane.begin() + 1, plane.end(), [](std::uint8_t a) { return a == 255; }))
    return std::nullopt;
  return plane;
}

CodecResult<ByteBlock> assemble_lossy_webp(const FlatImage &source, const SaveOptions &options) {
  if (source.width > kVp8MaxSide || source.height > kVp8MaxSide)
    return fail(CodecError::encode(
        kWebP, fmt::format("lossy WebP holds at most {} pixels per side", kVp8MaxSide)));
  const bool alpha = has_alpha(source.layout);
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(
      source, SampleType::U8, alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb, converted);

  const YuvFrame yuv = yuv_frame_from_rgb(image.samples, image.width, image.height, alpha ? 4 : 3);
  auto frame = encode_vp8_frame(yuv, options.webp_quality);
  if (!frame)
    return fail(CodecError::encode(kWebP, frame.error().message));

  const auto alpha_chunk = alpha ? alpha_plane(image) : std::nullopt;
  const ByteBlock *icc =
      options.embed_icc && image.icc && !image.icc->empty() ? &*image.icc : nullptr;
  std::optional<ByteBlock> exif;
  std::optional<std::string> xmp;
  const ImageMetadata &m = image.metadata;
  if (options.keep_metadata) {
    if (m.exif && !m.exif->empty())
      exif = detail::exported_exif(*m.exif, m.resolution);
    if (m.xmp && !m.xmp->empty())
      xmp = detail::exported_xmp(*m.xmp, m.resolution);
  }

  std::vector<std::uint8_t> body = {'W', 'E', 'B', 'P'};
  if (alpha_chunk || icc || exif || xmp) {
    std::vector<std::uint8_t> vp8x;
    vp8x.push_back(static_cast<std::uint8_t>((icc ? 0x20 : 0) | (alpha_chunk ? 0x10 : 0) |
                                             (exif ? 0x08 : 0) | (xmp ? 0x04 : 0)));
    put_le(vp8x, 0, 3);
    put_le(vp8x, image.width - 1, 3);
    put_le(vp8x, image.height - 1, 3);
    write_riff_chunk(body, "VP8X", vp8x);
  }
  if (icc)
    write_riff_chunk(body, "ICCP", *icc);
  if (alpha_chunk)
    write_riff_chunk(body, "ALPH", *alpha_chunk);
  write_riff_chunk(body, "VP8 ", *frame);
  if (exif)
    write_riff_chunk(body, "EXIF", *exif);
  if (xmp)
    write_riff_chunk(body, "XMP ", as_bytes(*xmp));

  ByteBlock file = {'R', 'I', 'F', 'F'};
  put_le(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

} // namespace

void write_riff_chunk(std::vector<std::uint8_t> &out, const char (&fourcc)[5],
                      std::span<const std::uint8_t> payload) {
  out.insert(out.end(), fourcc, fourcc + 4);
  put_le(out, static_cast<std::uint32_t>(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0)
    out.push_back(0);
}

CodecResult<ByteBlock> write_lossy_webp(const FlatImage &source, const SaveOptions &options) {
  // The frame is held in memory several times over; running out of it on a very large image
  // fails this save, not the program.
  try {
    return assemble_lossy_webp(source, options);
  } catch (const std::bad_alloc &) {
    return fail(CodecError::encode(kWebP, "out of memory"));
  }
}

} // namespace codecs
