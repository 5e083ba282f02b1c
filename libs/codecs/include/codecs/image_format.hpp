#pragma once
// The vocabulary every flat-image codec shares: the closed set of file formats, the pixel shape
// of a flat image (channel layout and sample type), what each format can hold, and how a format
// is recognised from a file name or from a file's first bytes. Everything here is pure and does
// no I/O; unknown inputs give `kUnknownFormat`, never an error.

#include <cstdint>
#include <span>
#include <string_view>

namespace codecs {

enum class ImageFormat : std::uint8_t {
  Png,
  Jpeg,
  Tiff,
  WebP,
  Gif,
  Bmp,
  Tga,
  Ico,
  Pnm,
  Pcx,
  Xpm,
  Dds,
  Qoi,
  OpenExr,
  Hdr,
  Avif,
  Heif,
  Fits,
  Dpx,
  Cineon,
};
inline constexpr int kFormatCount = 20;
// The byte that stands for "no known format" wherever a format is returned as a byte.
inline constexpr std::uint8_t kUnknownFormat = 255;

enum class SampleType : std::uint8_t { U8, U16, F16, F32 };
enum class ChannelLayout : std::uint8_t { Gray, GrayA, Rgb, Rgba, Cmyk, CmykA, Lab, LabA };

// Colour families of a layout (the layout value shifted right by one).
enum class ColorFamily : std::uint8_t { Gray, Rgb, Cmyk, Lab };

constexpr int bytes_per_sample(SampleType t) {
  constexpr int bytes[] = {1, 2, 2, 4};
  return bytes[static_cast<int>(t)];
}
constexpr int channel_count(ChannelLayout l) {
  constexpr int channels[] = {1, 2, 3, 4, 4, 5, 3, 4};
  return channels[static_cast<int>(l)];
}
constexpr bool has_alpha(ChannelLayout l) { return (static_cast<int>(l) & 1) != 0; }
constexpr ColorFamily color_family(ChannelLayout l) {
  return static_cast<ColorFamily>(static_cast<int>(l) >> 1);
}
constexpr ChannelLayout with_alpha(ChannelLayout l) {
  return static_cast<ChannelLayout>(static_cast<int>(l) | 1);
}
constexpr ChannelLayout without_alpha(ChannelLayout l) {
  return static_cast<ChannelLayout>(static_cast<int>(l) & ~1);
}
constexpr bool is_integer(SampleType t) { return t == SampleType::U8 || t == SampleType::U16; }

// The variant names used inside error texts ("Png", "OpenExr") and the display names used in
// user-facing warnings ("PNG", "Radiance HDR").
std::string_view format_variant_name(ImageFormat f);
std::string_view format_display_name(ImageFormat f);
std::string_view layout_name(ChannelLayout l);
std::string_view sample_type_name(SampleType t);
// "8-bit", "16-bit", "16-bit float", "32-bit float".
std::string_view sample_type_text(SampleType t);

struct FormatCapabilities {
  std::span<const SampleType> sample_types;
  std::span<const ChannelLayout> layouts;
  bool can_decode = true;
  bool can_encode = true;
  bool keeps_alpha = true;
  bool keeps_icc = false;
  bool keeps_exif = false;
  bool keeps_xmp = false;
  bool keeps_resolution = false;
  bool keeps_text = false;
  bool animation = false;
  bool lossy = false;
};

const FormatCapabilities &format_capabilities(ImageFormat f);

// The format named by the extension of a path, file name or bare extension; kUnknownFormat when
// none matches.
std::uint8_t format_from_path(std::string_view path);
// The format whose signature the bytes start with (for TGA also its footer); kUnknownFormat when
// none matches.
std::uint8_t detect_format(std::span<const std::uint8_t> bytes);

} // namespace codecs
