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

#include "format_sniffs.hpp"
#include "image_reader.hpp"
#include "simple_writers.hpp"
#include "writer_support.hpp"

#include <optional>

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

using ST = SampleType;
using CL = ChannelLayout;
using F = ImageFormat;

constexpr ST kU8[] = {ST::U8};
constexpr ST kU8U16[] = {ST::U8, ST::U16};
constexpr ST kU8U16F32[] = {ST::U8, ST::U16, ST::F32};
constexpr ST kU16[] = {ST::U16};
constexpr ST kF16F32[] = {ST::F16, ST::F32};
constexpr ST kF32[] = {ST::F32};
constexpr CL kRgbRgba[] = {CL::Rgb, CL::Rgba};
constexpr CL kGray4[] = {CL::Gray, CL::GrayA, CL::Rgb, CL::Rgba};
constexpr CL kJpegLayouts[] = {CL::Gray, CL::Rgb, CL::Cmyk};
constexpr CL kAll[] = {CL::Gray, CL::GrayA, CL::Rgb, CL::Rgba,
                       CL::Cmyk, CL::CmykA, CL::Lab, CL::LabA};
constexpr CL kRgba[] = {CL::Rgba};
constexpr CL kPnmLayouts[] = {CL::Gray, CL::GrayA, CL::Rgb, CL::Rgba, CL::Cmyk, CL::CmykA};
constexpr CL kRgb[] = {CL::Rgb};
constexpr CL kGrayRgb[] = {CL::Gray, CL::Rgb};
constexpr CL kDpxLayouts[] = {CL::Gray, CL::Rgb, CL::Rgba};

// Sniff priorities: the unambiguous magic numbers first, then the short or loose signatures
// (BMP's "BM", ICO's zero reserved word, PNM's "P" and a digit), and last the headers that are
// recognised only by checking their fields (PCX, then TGA's footer or header).
// Keeps columns: alpha, icc, exif, xmp, resolution, text, animation, lossy.
// clang-format off
constexpr std::array<FormatFacts, kFormatCount> kFormats{{
    {F::Png, "Png", "PNG", {"png", "apng"},
     kU8U16, kGray4, "11111110", sniff_png, 10, decode_png, write_png},
    {F::Jpeg, "Jpeg", "JPEG", {"jpg", "jpeg", "jpe", "jfif"},
     kU8, kJpegLayouts, "01111001", sniff_jpeg, 20, decode_jpeg, write_jpeg},
    {F::Tiff, "Tiff", "TIFF", {"tif", "tiff"},
     kU8U16F32, kAll, "11111100", sniff_tiff, 30, decode_tiff_first_page, write_tiff},
    {F::WebP, "WebP", "WebP", {"webp"},
     kU8, kRgbRgba, "11110010", sniff_webp, 40, decode_webp, write_webp},
    {F::Gif, "Gif", "GIF", {"gif"},
     kU8, kRgba, "10000011", sniff_gif, 50, decode_via_reader<F::Gif>, encode_gif},
    {F::Bmp, "Bmp", "BMP", {"bmp", "dib"},
     kU8, kRgbRgba, "10000000", sniff_bmp, 120, decode_via_reader<F::Bmp>, encode_bmp},
    {F::Tga, "Tga", "TGA", {"tga", "icb", "vda", "vst"},
     kU8, kGray4, "10000000", sniff_tga, 200, decode_via_reader<F::Tga>, encode_tga_target},
    {F::Ico, "Ico", "ICO", {"ico"},
     kU8, kRgba, "10000000", sniff_ico, 130, decode_via_reader<F::Ico>, encode_ico},
    {F::Pnm, "Pnm", "Netpbm", {"pnm", "pbm", "pgm", "ppm", "pam", "pfm"},
     kU8U16F32, kPnmLayouts, "10000000", sniff_pnm, 140, decode_pnm, encode_pnm},
    {F::Pcx, "Pcx", "PCX", {"pcx"},
     kU8, kRgb, "00000000", sniff_pcx, 190, decode_pcx, nullptr},
    {F::Xpm, "Xpm", "XPM", {"xpm"},
     kU8, kRgba, "10000000", sniff_xpm, 180, decode_xpm, nullptr},
    {F::Dds, "Dds", "DDS", {"dds"},
     kU8, kGray4, "10000000", sniff_dds, 70, decode_dds, nullptr},
    {F::Qoi, "Qoi", "QOI", {"qoi"},
     kU8, kRgbRgba, "10000000", sniff_qoi, 60, decode_via_reader<F::Qoi>, encode_qoi},
    {F::OpenExr, "OpenExr", "OpenEXR", {"exr"},
     kF16F32, kGray4, "10000000", sniff_exr, 80, decode_exr, encode_exr},
    {F::Hdr, "Hdr", "Radiance HDR", {"hdr"},
     kF32, kRgb, "00000001", sniff_hdr, 90, decode_via_reader<F::Hdr>, encode_hdr},
    {F::Avif, "Avif", "AVIF", {"avif"},
     kU8, kRgbRgba, "10000001", sniff_avif, 100, nullptr, nullptr},
    {F::Heif, "Heif", "HEIF", {"heic", "heif", "hif"},
     kU8U16, kRgbRgba, "11110001", sniff_heif, 110, nullptr, nullptr},
    {F::Fits, "Fits", "FITS", {"fits", "fit", "fts"},
     kU8U16F32, kGrayRgb, "00000100", sniff_fits, 170, decode_fits, write_fits},
    {F::Dpx, "Dpx", "DPX", {"dpx"},
     kU8U16, kDpxLayouts, "10000100", sniff_dpx, 150, decode_dpx, write_dpx},
    {F::Cineon, "Cineon", "Cineon", {"cin"},
     kU16, kGrayRgb, "00000000", sniff_cineon, 160, decode_cineon, nullptr},
}};
// clang-format on

constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < kFormats.size(); ++i)
    if (static_cast<std::size_t>(kFormats[i].format) != i || kFormats[i].keeps.size() != 8)
      return false;
  return true;
}
static_assert(rows_in_enum_order(), "one row per format, in ImageFormat order");

} // namespace

std::span<const FormatFacts, kFormatCount> format_table() { return kFormats; }

const FormatFacts &format_facts(ImageFormat format) {
  return kFormats[static_cast<std::size_t>(format)];
}

const FormatFacts *find_codec(ImageFormat format) {
  const FormatFacts &row = format_facts(format);
  return row.decode || row.encode ? &row : nullptr;
}

} // namespace codecs::detail
