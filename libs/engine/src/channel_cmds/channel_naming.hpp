#pragma once
// The colour channels a document's mode gives it and their names. Bitmap and Duotone documents
// are named like Grayscale, Indexed and Multichannel like RGB.

#include "pixel/pixel_format.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

struct ChannelNaming {
  std::string_view composite;
  std::span<const std::string_view> colors;
  std::uint32_t shortcut_slots = 0; // how many of Cmd+3 onward the colour channels take
};

inline constexpr std::array<std::string_view, 1> kGrayChannelNames{"Gray"};
inline constexpr std::array<std::string_view, 3> kRgbChannelNames{"Red", "Green", "Blue"};
inline constexpr std::array<std::string_view, 4> kCmykChannelNames{"Cyan", "Magenta", "Yellow",
                                                                   "Black"};
inline constexpr std::array<std::string_view, 3> kLabChannelNames{"Lightness", "a", "b"};

inline ChannelNaming naming_of(color::ColorMode mode) {
  using color::ColorMode;
  switch (mode) {
  case ColorMode::Indexed:
  case ColorMode::Rgb:
  case ColorMode::Multichannel:
    return {"RGB", kRgbChannelNames, 3};
  case ColorMode::Cmyk:
    return {"CMYK", kCmykChannelNames, 4};
  case ColorMode::Lab:
    return {"Lab", kLabChannelNames, 3};
  default:
    return {"Gray", kGrayChannelNames, 0};
  }
}

} // namespace engine
