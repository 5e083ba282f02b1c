// WebP writing: the lossless path over libwebp, metadata chunks through the muxer.

#include "codecs/exif.hpp"
#include "codecs/vp8_encoder.hpp"
#include "codecs/webp.hpp"
#include "codecs/xmp.hpp"
#include "writer_support.hpp"

#include <fmt/format.h>
#include <memory>
#include <webp/encode.h>
#include <webp/mux.h>

namespace codecs {
namespace {

constexpr ImageFormat kWebP = ImageFormat::WebP;

struct MuxDeleter {
  void operator()(WebPMux *m) const { WebPMuxDelete(m); }
};

struct Picture {
  WebPPicture pic;
  Picture() { WebPPictureInit(&pic); }
  ~Picture() { WebPPictureFree(&pic); }
};

std::string encoder_error(WebPEncodingError e) {
  switch (e) {
  case VP8_ENC_ERROR_OUT_OF_MEMORY:
    return "out of memory";
  case VP8_ENC_ERROR_BAD_DIMENSION:
    return "Invalid dimensions";
  case VP8_ENC_ERROR_BAD_WRITE:
    return "write failed";
  default:
    return fmt::format("encoder error {}", static_cast<int>(e));
  }
}

CodecResult<ByteBlock> encode_lossless(const FlatImage &image) {
  if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION || image.width == 0 ||
      image.height == 0)
    return fail(CodecError::encode(kWebP, "Invalid dimensions"));
  WebPConfig config;
  if (!WebPConfigInit(&config))
    return fail(CodecError::encode(kWebP, "cannot initialise the encoder"));
  config.lossless = 1;
  config.exact = 1; // keep RGB under zero alpha
  Picture p;
  p.pic.use_argb = 1;
  p.pic.width = static_cast<int>(image.width);
  p.pic.height = static_cast<int>(image.height);
  const bool alpha = has_alpha(image.layout);
  const int stride = static_cast<int>(image.width) * (alpha ? 4 : 3);
  const int imported = alpha ? WebPPictureImportRGBA(&p.pic, image.samples.data(), stride)
                             : WebPPictureImportRGB(&p.pic, image.samples.data(), stride);
  if (!imported)
    return fail(CodecError::encode(kWebP, encoder_error(p.pic.error_code)));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  p.pic.writer = WebPMemoryWrite;
  p.pic.custom_ptr = &writer;
  if (!WebPEncode(&config, &p.pic)) {
    WebPMemoryWriterClear(&writer);
    return fail(CodecError::encode(kWebP, encoder_error(p.pic.error_code)));
  }
  ByteBlock out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return out;
}

CodecResult<ByteBlock> add_chunks(ByteBlock bitstream, const ByteBlock *icc, const ByteBlock *exif,
                                  const std::string *xmp) {
  if (!icc && !exif && !xmp)
    return bitstream;
  const WebPData in{bitstream.data(), bitstream.size()};
  std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&in, 1));
  if (!mux)
    return fail(CodecError::encode(kWebP, "cannot open the encoded image"));
  auto set = [&](const char *fourcc, const std::uint8_t *data, std::size_t size) {
    const WebPData chunk{data, size};
    return WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) == WEBP_MUX_OK;
  };
  bool ok = true;
  if (icc)
    ok &= set("ICCP", icc->data(), icc->size());
  if (exif)
    ok &= set("EXIF", exif->data(), exif->size());
  if (xmp)
    ok &= set("XMP ", reinterpret_cast<const std::uint8_t *>(xmp->data()), xmp->size());
  WebPData assembled;
  WebPDataInit(&assembled);
  if (!ok || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    return fail(CodecError::encode(kWebP, "cannot assemble the metadata chunks"));
  ByteBlock out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

} // namespace

CodecResult<ByteBlock> write_webp(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  std::optional<FlatImage> converted;
  const FlatImage &image = detail::in_target(source, type, layout, converted);
  if (!options.webp_lossless)
    return write_lossy_webp(image, options);
  if (image.layout != ChannelLayout::Rgb && image.layout != ChannelLayout::Rgba)
    return fail(
        CodecError::encode(kWebP, fmt::format("unsupported layout {}", layout_name(image.layout))));
  const ImageMetadata &m = image.metadata;
  const ByteBlock *icc =
      options.embed_icc && image.icc && !image.icc->empty() ? &*image.icc : nullptr;
  std::optional<ByteBlock> exif;
  std::optional<std::string> xmp;
  if (options.keep_metadata) {
    if (m.exif && !m.exif->empty())
      exif = detail::exported_exif(*m.exif, m.resolution);
    if (m.xmp && !m.xmp->empty())
      xmp = detail::exported_xmp(*m.xmp, m.resolution);
  }
  auto bitstream = encode_lossless(image);
  if (!bitstream)
    return bitstream;
  return add_chunks(std::move(*bitstream), icc, exif ? &*exif : nullptr, xmp ? &*xmp : nullptr);
}

} // namespace codecs
