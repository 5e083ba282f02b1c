#include "format_registry.hpp"

#include "codecs/exr.hpp"
#include "codecs/fits.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/png.hpp"
#include "codecs/pnm.hpp"
#include "codecs/tiff.hpp"
#include "codecs/webp.hpp"

#include "simple_writers.hpp"

#include <array>

namespace codecs::detail {
namespace {

CodecResult<ByteBlock> encode_pnm(const FlatImage &image, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  return write_pnm(image, type, layout);
}

CodecResult<ByteBlock> encode_exr(const FlatImage &image, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  return write_exr(image, type, layout, options.exr_compression);
}

CodecResult<FlatImage> decode_tiff_first_page(Bytes bytes, const DecodeLimits &limits) {
  return read_tiff_page(bytes, std::nullopt, limits);
}

// Every format with a reader or writer of its own. A format absent here cannot be read or
// written by this build.
constexpr std::array kCodecs{
    FormatCodec{ImageFormat::Png, decode_png, write_png},
    FormatCodec{ImageFormat::Jpeg, decode_jpeg, write_jpeg},
    FormatCodec{ImageFormat::Tiff, decode_tiff_first_page, write_tiff},
    FormatCodec{ImageFormat::WebP, decode_webp, write_webp},
    FormatCodec{ImageFormat::Pnm, decode_pnm, encode_pnm},
    FormatCodec{ImageFormat::Gif, nullptr, encode_gif},
    FormatCodec{ImageFormat::Bmp, nullptr, encode_bmp},
    FormatCodec{ImageFormat::Ico, nullptr, encode_ico},
    FormatCodec{ImageFormat::Qoi, nullptr, encode_qoi},
    FormatCodec{ImageFormat::OpenExr, nullptr, encode_exr},
    FormatCodec{ImageFormat::Hdr, nullptr, encode_hdr},
    FormatCodec{ImageFormat::Fits, decode_fits, nullptr},
};

} // namespace

const FormatCodec *find_codec(ImageFormat format) {
  for (const auto &codec : kCodecs)
    if (codec.format == format)
      return &codec;
  return nullptr;
}

} // namespace codecs::detail
