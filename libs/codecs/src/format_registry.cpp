#include "format_registry.hpp"

#include "codecs/dds.hpp"
#include "codecs/dpx.hpp"
#include "codecs/exr.hpp"
#include "codecs/exr_read.hpp"
#include "codecs/fits.hpp"
#include "codecs/jpeg.hpp"
#include "codecs/pcx.hpp"
#include "codecs/png.hpp"
#include "codecs/pnm.hpp"
#include "codecs/tga.hpp"
#include "codecs/tiff.hpp"
#include "codecs/webp.hpp"
#include "codecs/xpm.hpp"

#include "image_reader.hpp"
#include "simple_writers.hpp"
#include "writer_support.hpp"

#include <array>

namespace codecs::detail {
namespace {

CodecResult<ByteBlock> encode_pnm(const FlatImage &image, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  return write_pnm(image, type, layout);
}

CodecResult<ByteBlock> encode_exr(const FlatImage &image, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  return codecs::encode_exr(image, type, layout, options.exr_compression);
}

CodecResult<ByteBlock> encode_tga_target(const FlatImage &image, SampleType type,
                                         ChannelLayout layout, const SaveOptions &) {
  std::optional<FlatImage> converted;
  return encode_tga(in_target(image, type, layout, converted));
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
    FormatCodec{ImageFormat::Gif, decode_via_reader<ImageFormat::Gif>, encode_gif},
    FormatCodec{ImageFormat::Bmp, decode_via_reader<ImageFormat::Bmp>, encode_bmp},
    FormatCodec{ImageFormat::Ico, decode_via_reader<ImageFormat::Ico>, encode_ico},
    FormatCodec{ImageFormat::Qoi, decode_via_reader<ImageFormat::Qoi>, encode_qoi},
    FormatCodec{ImageFormat::OpenExr, decode_exr, encode_exr},
    FormatCodec{ImageFormat::Tga, decode_via_reader<ImageFormat::Tga>, encode_tga_target},
    FormatCodec{ImageFormat::Hdr, decode_via_reader<ImageFormat::Hdr>, encode_hdr},
    FormatCodec{ImageFormat::Pcx, decode_pcx, nullptr},
    FormatCodec{ImageFormat::Dds, decode_dds, nullptr},
    FormatCodec{ImageFormat::Xpm, decode_xpm, nullptr},
    FormatCodec{ImageFormat::Fits, decode_fits, write_fits},
    FormatCodec{ImageFormat::Cineon, decode_cineon, nullptr},
    FormatCodec{ImageFormat::Dpx, decode_dpx, write_dpx},
};

} // namespace

const FormatCodec *find_codec(ImageFormat format) {
  for (const auto &codec : kCodecs)
    if (codec.format == format)
      return &codec;
  return nullptr;
}

} // namespace codecs::detail
