#include "codecs/image_format.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace codecs {
namespace {

using ST = SampleType;
using CL = ChannelLayout;

struct FormatNames {
  std::string_view variant;
  std::string_view display;
  std::array<std::string_view, 6> extensions;
};

constexpr std::array<FormatNames, kFormatCount> kNames{{
    {"Png", "PNG", {"png", "apng"}},
    {"Jpeg", "JPEG", {"jpg", "jpeg", "jpe", "jfif"}},
    {"Tiff", "TIFF", {"tif", "tiff"}},
    {"WebP", "WebP", {"webp"}},
    {"Gif", "GIF", {"gif"}},
    {"Bmp", "BMP", {"bmp", "dib"}},
    {"Tga", "TGA", {"tga", "icb", "vda", "vst"}},
    {"Ico", "ICO", {"ico"}},
    {"Pnm", "Netpbm", {"pnm", "pbm", "pgm", "ppm", "pam", "pfm"}},
    {"Pcx", "PCX", {"pcx"}},
    {"Xpm", "XPM", {"xpm"}},
    {"Dds", "DDS", {"dds"}},
    {"Qoi", "QOI", {"qoi"}},
    {"OpenExr", "OpenEXR", {"exr"}},
    {"Hdr", "Radiance HDR", {"hdr"}},
    {"Avif", "AVIF", {"avif"}},
    {"Heif", "HEIF", {"heic", "heif", "hif"}},
    {"Fits", "FITS", {"fits", "fit", "fts"}},
    {"Dpx", "DPX", {"dpx"}},
    {"Cineon", "Cineon", {"cin"}},
}};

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

// Columns: decode, encode, alpha, icc, exif, xmp, resolution, text, animation, lossy.
constexpr FormatCapabilities caps(std::span<const ST> types, std::span<const CL> layouts,
                                  const char (&flags)[11]) {
  return FormatCapabilities{types,           layouts,         flags[0] == '1', flags[1] == '1',
                            flags[2] == '1', flags[3] == '1', flags[4] == '1', flags[5] == '1',
                            flags[6] == '1', flags[7] == '1', flags[8] == '1', flags[9] == '1'};
}

const std::array<FormatCapabilities, kFormatCount> kCapabilities{{
    caps(kU8U16, kGray4, "1111111110"),         // Png
    caps(kU8, kJpegLayouts, "1101111001"),      // Jpeg
    caps(kU8U16F32, kAll, "1111111100"),        // Tiff
    caps(kU8, kRgbRgba, "1111110010"),          // WebP
    caps(kU8, kRgba, "1110000011"),             // Gif
    caps(kU8, kRgbRgba, "1110000000"),          // Bmp
    caps(kU8, kGray4, "1110000000"),            // Tga
    caps(kU8, kRgba, "1110000000"),             // Ico
    caps(kU8U16F32, kPnmLayouts, "1110000000"), // Pnm
    caps(kU8, kRgb, "1000000000"),              // Pcx
    caps(kU8, kRgba, "1010000000"),             // Xpm
    caps(kU8, kGray4, "1010000000"),            // Dds
    caps(kU8, kRgbRgba, "1110000000"),          // Qoi
    caps(kF16F32, kGray4, "1110000000"),        // OpenExr
    caps(kF32, kRgb, "1100000001"),             // Hdr
    caps(kU8, kRgbRgba, "0010000001"),          // Avif
    caps(kU8U16, kRgbRgba, "0011110001"),       // Heif
    caps(kU8U16F32, kGrayRgb, "1100000100"),    // Fits
    caps(kU8U16, kDpxLayouts, "1110000100"),    // Dpx
    caps(kU16, kGrayRgb, "1000000000"),         // Cineon
}};

using Bytes = std::span<const std::uint8_t>;

bool starts_with(Bytes b, std::size_t at, std::string_view s) {
  return b.size() >= at + s.size() && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}
std::uint16_t le16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

bool has_brand(Bytes b, std::initializer_list<std::string_view> brands) {
  const std::uint32_t box = be32(b, 0);
  std::size_t end = 12;
  if (box >= 12)
    end = std::min<std::size_t>({box, b.size(), 64});
  end &= ~std::size_t{3};
  auto matches = [&](std::size_t at) {
    for (auto brand : brands)
      if (starts_with(b, at, brand))
        return true;
    return false;
  };
  if (matches(8))
    return true;
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (matches(at))
      return true;
  return false;
}

bool pcx_header(Bytes b) {
  if (b[0] != 0x0A || b[2] != 1)
    return false;
  const int version = b[1];
  if (version != 0 && version != 2 && version != 3 && version != 5)
    return false;
  const int planes = b[65];
  const int bits = b[3];
  if (planes < 1 || planes > 4)
    return false;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
    return false;
  const std::uint16_t xmin = le16(b, 4), ymin = le16(b, 6), xmax = le16(b, 8), ymax = le16(b, 10);
  if (xmax < xmin || ymax < ymin)
    return false;
  const std::uint16_t span = static_cast<std::uint16_t>(xmax - xmin);
  const std::uint32_t needed = ((std::uint32_t{span} + 1) * bits + 7) / 8;
  const std::uint16_t bpl = le16(b, 66);
  if (bpl == 0 || bpl < needed)
    return false;
  if (bits == 8)
    return planes == 1 || planes == 3;
  return planes * bits < 5;
}

bool tga_header(Bytes b) {
  const int map_type = b[1], type = b[2], depth = b[16], descriptor = b[17];
  const int map_length = le16(b, 5), entry_size = b[7];
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    return false;
  if (map_type == 0) {
    if (map_length != 0 || entry_size != 0 || type == 1 || type == 9)
      return false;
  } else if (map_type == 1) {
    if ((type != 1 && type != 9) || map_length == 0)
      return false;
    if (entry_size != 15 && entry_size != 16 && entry_size != 24 && entry_size != 32)
      return false;
  } else {
    return false;
  }
  bool depth_ok = false;
  if (type == 1 || type == 9)
    depth_ok = depth == 8;
  else if (type == 3 || type == 11)
    depth_ok = depth == 8 || depth == 16;
  else
    depth_ok = depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return depth_ok && le16(b, 12) != 0 && le16(b, 14) != 0 && descriptor < 64;
}

bool pnm_space(std::uint8_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::uint8_t fmt(ImageFormat f) { return static_cast<std::uint8_t>(f); }

} // namespace

std::string_view format_variant_name(ImageFormat f) { return kNames[static_cast<int>(f)].variant; }
std::string_view format_display_name(ImageFormat f) { return kNames[static_cast<int>(f)].display; }

std::string_view layout_name(ChannelLayout l) {
  constexpr std::string_view names[] = {"Gray", "GrayA", "Rgb", "Rgba",
                                        "Cmyk", "CmykA", "Lab", "LabA"};
  return names[static_cast<int>(l)];
}
std::string_view sample_type_name(SampleType t) {
  constexpr std::string_view names[] = {"U8", "U16", "F16", "F32"};
  return names[static_cast<int>(t)];
}
std::string_view sample_type_text(SampleType t) {
  constexpr std::string_view names[] = {"8-bit", "16-bit", "16-bit float", "32-bit float"};
  return names[static_cast<int>(t)];
}

const FormatCapabilities &format_capabilities(ImageFormat f) {
  return kCapabilities[static_cast<int>(f)];
}

std::uint8_t format_from_path(std::string_view path) {
  const auto cut = path.find_last_of("./\\");
  const std::string_view tail = cut == std::string_view::npos ? path : path.substr(cut + 1);
  std::string ext(tail);
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  for (int i = 0; i < kFormatCount; ++i)
    for (auto candidate : kNames[i].extensions)
      if (!candidate.empty() && candidate == ext)
        return static_cast<std::uint8_t>(i);
  return kUnknownFormat;
}

std::uint8_t detect_format(Bytes b) {
  const std::size_t n = b.size();
  using F = ImageFormat;
  if (n < 3)
    return kUnknownFormat;
  if (starts_with(b, 0, "\x89PNG\r\n\x1a\n"))
    return fmt(F::Png);
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    return fmt(F::Jpeg);
  if (n >= 4 && (starts_with(b, 0, std::string_view("II*\0", 4)) ||
                 starts_with(b, 0, std::string_view("MM\0*", 4)) ||
                 starts_with(b, 0, std::string_view("II+\0", 4)) ||
                 starts_with(b, 0, std::string_view("MM\0+", 4))))
    return fmt(F::Tiff);
  if (n >= 12 && starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP"))
    return fmt(F::WebP);
  if (starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a"))
    return fmt(F::Gif);
  if (starts_with(b, 0, "qoif"))
    return fmt(F::Qoi);
  if (starts_with(b, 0, "DDS "))
    return fmt(F::Dds);
  if (starts_with(b, 0, "\x76\x2f\x31\x01"))
    return fmt(F::OpenExr);
  if (starts_with(b, 0, "#?RADIANCE") || starts_with(b, 0, "#?RGBE"))
    return fmt(F::Hdr);
  if (n >= 12 && starts_with(b, 4, "ftyp")) {
    if (has_brand(b, {"avif", "avis"}))
      return fmt(F::Avif);
    if (has_brand(b, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "miaf"}))
      return fmt(F::Heif);
  }
  if (n >= 14 && starts_with(b, 0, "BM"))
    return fmt(F::Bmp);
  if (n >= 6 && starts_with(b, 0, std::string_view("\0\0\1\0", 4)) && le16(b, 4) != 0)
    return fmt(F::Ico);
  if (b[0] == 'P' && ((b[1] >= '1' && b[1] <= '7') || b[1] == 'F' || b[1] == 'f') &&
      pnm_space(b[2]))
    return fmt(F::Pnm);
  if (starts_with(b, 0, "SDPX") || starts_with(b, 0, "XPDS"))
    return fmt(F::Dpx);
  if (starts_with(b, 0, "\x80\x2a\x5f\xd7"))
    return fmt(F::Cineon);
  if (starts_with(b, 0, "SIMPLE  ="))
    return fmt(F::Fits);
  if (starts_with(b, 0, "/* XPM */") || starts_with(b, 0, "! XPM2\n") ||
      starts_with(b, 0, "! XPM2\r\n"))
    return fmt(F::Xpm);
  if (n < 18)
    return kUnknownFormat;
  if (n >= 128 && pcx_header(b))
    return fmt(F::Pcx);
  if (n >= 26 && starts_with(b, n - 18, std::string_view("TRUEVISION-XFILE.\0", 18)))
    return fmt(F::Tga);
  if (tga_header(b))
    return fmt(F::Tga);
  return kUnknownFormat;
}

} // namespace codecs
