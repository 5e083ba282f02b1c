#pragma once
// The device class and colour space of a profile, decoded from their four-byte signatures,
// with the channel count of each colour space and the debug text used in messages
// (`Rgb`, `DeviceLink`, `Color(5)`, `Unknown(1094861636)`).

#include <cstddef>
#include <cstdint>
#include <string>

namespace cms {

constexpr std::uint32_t signature(const char (&s)[5]) noexcept {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

struct ProfileClass {
  enum class Kind : std::uint8_t {
    Input,
    Display,
    Output,
    DeviceLink,
    ColorSpace,
    Abstract,
    NamedColor,
    Unknown
  };
  Kind kind = Kind::Unknown;
  std::uint32_t signature = 0; // the signature of an Unknown class
  friend bool operator==(const ProfileClass &, const ProfileClass &) = default;
};

struct IccColorSpace {
  enum class Kind : std::uint8_t {
    Xyz,
    Lab,
    Luv,
    YCbCr,
    Yxy,
    Rgb,
    Gray,
    Hsv,
    Hls,
    Cmyk,
    Cmy,
    Color,
    Unknown
  };
  Kind kind = Kind::Unknown;
  std::uint32_t value = 0; // n for Color, the signature for Unknown
  friend bool operator==(const IccColorSpace &, const IccColorSpace &) = default;
};

ProfileClass profile_class_from_signature(std::uint32_t sig) noexcept;
IccColorSpace color_space_from_signature(std::uint32_t sig) noexcept;

// Gray 1, Cmyk 4, Color n, Unknown 0, every other space 3.
std::size_t channel_count(IccColorSpace space) noexcept;

std::string debug_text(ProfileClass c);
std::string debug_text(IccColorSpace space);

} // namespace cms
