#pragma once
// A component of its own (pixel), so that colour management and colour maths both build on it.
//
// How one stored pixel is laid out: a colour mode, a sample format and whether an alpha channel
// follows the colour channels. Every layout quantity (channels, samples, bytes per pixel) is a
// constant lookup, so these functions sit freely in inner loops.
//
// The enumerators' order is their index, which lookup tables and stored documents rely on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace color {

enum class ColorMode : std::uint8_t {
  Bitmap,
  Grayscale,
  Indexed,
  Rgb,
  Cmyk,
  Lab,
  Multichannel,
  Duotone,
};

enum class SampleFormat : std::uint8_t { U8, U16, F32 };

inline constexpr std::array<ColorMode, 8> all_color_modes{
    ColorMode::Bitmap, ColorMode::Grayscale, ColorMode::Indexed,      ColorMode::Rgb,
    ColorMode::Cmyk,   ColorMode::Lab,       ColorMode::Multichannel, ColorMode::Duotone};

inline constexpr std::array<SampleFormat, 3> all_sample_formats{SampleFormat::U8, SampleFormat::U16,
                                                                SampleFormat::F32};

// Stored colour channels of a mode (alpha not counted).
constexpr std::size_t channel_count(ColorMode mode) noexcept {
  constexpr std::array<std::uint8_t, 8> counts{1, 1, 3, 3, 4, 3, 3, 1};
  return counts[static_cast<std::size_t>(mode)];
}

// Bytes of one stored sample.
constexpr std::size_t sample_bytes(SampleFormat sample) noexcept {
  constexpr std::array<std::uint8_t, 3> bytes{1, 2, 4};
  return bytes[static_cast<std::size_t>(sample)];
}

// One channel shown as grey: Bitmap, Grayscale, Duotone.
constexpr bool is_grey_like(ColorMode mode) noexcept {
  return mode == ColorMode::Bitmap || mode == ColorMode::Grayscale || mode == ColorMode::Duotone;
}

// Three channels taken directly as red, green and blue: Indexed, Rgb, Multichannel.
constexpr bool is_rgb_like(ColorMode mode) noexcept {
  return mode == ColorMode::Indexed || mode == ColorMode::Rgb || mode == ColorMode::Multichannel;
}

struct PixelFormat {
  ColorMode mode = ColorMode::Rgb;
  SampleFormat sample = SampleFormat::U8;
  bool alpha = false;

  constexpr std::size_t color_channels() const noexcept { return channel_count(mode); }
  constexpr std::size_t samples_per_pixel() const noexcept {
    return color_channels() + (alpha ? 1 : 0);
  }
  constexpr std::size_t bytes_per_sample() const noexcept { return sample_bytes(sample); }
  constexpr std::size_t bytes_per_pixel() const noexcept {
    return samples_per_pixel() * bytes_per_sample();
  }
  // Position of the alpha sample; meaningful only when `alpha` is true.
  constexpr std::size_t alpha_index() const noexcept { return color_channels(); }

  friend constexpr bool operator==(const PixelFormat &, const PixelFormat &) = default;
};

// Serialised names: the variant names, and the field keys "mode", "sample", "alpha".
inline constexpr std::string_view kPixelFormatModeKey = "mode";
inline constexpr std::string_view kPixelFormatSampleKey = "sample";
inline constexpr std::string_view kPixelFormatAlphaKey = "alpha";

inline constexpr std::array<std::string_view, 8> color_mode_names{
    "Bitmap", "Grayscale", "Indexed", "Rgb", "Cmyk", "Lab", "Multichannel", "Duotone"};
inline constexpr std::array<std::string_view, 3> sample_format_names{"U8", "U16", "F32"};

constexpr std::string_view name_of(ColorMode mode) noexcept {
  return color_mode_names[static_cast<std::size_t>(mode)];
}

constexpr std::string_view name_of(SampleFormat sample) noexcept {
  return sample_format_names[static_cast<std::size_t>(sample)];
}

[[nodiscard]] constexpr std::optional<ColorMode> parse_color_mode(std::string_view name) noexcept {
  for (std::size_t i = 0; i < color_mode_names.size(); ++i)
    if (color_mode_names[i] == name)
      return static_cast<ColorMode>(i);
  return std::nullopt;
}

[[nodiscard]] constexpr std::optional<SampleFormat>
parse_sample_format(std::string_view name) noexcept {
  for (std::size_t i = 0; i < sample_format_names.size(); ++i)
    if (sample_format_names[i] == name)
      return static_cast<SampleFormat>(i);
  return std::nullopt;
}

} // namespace color
