#include "cms/icc_signature.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace cms {
namespace {

using ClassKind = ProfileClass::Kind;
using SpaceKind = IccColorSpace::Kind;

constexpr std::array<std::pair<std::uint32_t, ClassKind>, 7> kClasses{{
    {signature("scnr"), ClassKind::Input},
    {signature("mntr"), ClassKind::Display},
    {signature("prtr"), ClassKind::Output},
    {signature("link"), ClassKind::DeviceLink},
    {signature("spac"), ClassKind::ColorSpace},
    {signature("abst"), ClassKind::Abstract},
    {signature("nmcl"), ClassKind::NamedColor},
}};

constexpr std::array<std::pair<std::uint32_t, SpaceKind>, 11> kSpaces{{
    {signature("XYZ "), SpaceKind::Xyz},
    {signature("Lab "), SpaceKind::Lab},
    {signature("Luv "), SpaceKind::Luv},
    {signature("YCbr"), SpaceKind::YCbCr},
    {signature("Yxy "), SpaceKind::Yxy},
    {signature("RGB "), SpaceKind::Rgb},
    {signature("GRAY"), SpaceKind::Gray},
    {signature("HSV "), SpaceKind::Hsv},
    {signature("HLS "), SpaceKind::Hls},
    {signature("CMYK"), SpaceKind::Cmyk},
    {signature("CMY "), SpaceKind::Cmy},
}};

constexpr std::array<const char *, 8> kClassNames{
    "Input", "Display", "Output", "DeviceLink", "ColorSpace", "Abstract", "NamedColor", "Unknown"};

constexpr std::array<const char *, 13> kSpaceNames{"Xyz", "Lab",   "Luv",    "YCbCr", "Yxy",
                                                   "Rgb", "Gray",  "Hsv",    "Hls",   "Cmyk",
                                                   "Cmy", "Color", "Unknown"};

} // namespace

ProfileClass profile_class_from_signature(std::uint32_t sig) noexcept {
  for (const auto &[s, kind] : kClasses)
    if (s == sig)
      return {kind, 0};
  return {ClassKind::Unknown, sig};
}

IccColorSpace color_space_from_signature(std::uint32_t sig) noexcept {
  for (const auto &[s, kind] : kSpaces)
    if (s == sig)
      return {kind, 0};
  // "2CLR" .. "FCLR": n colours for n = 2..15.
  if ((sig & 0x00FFFFFFu) == (signature("xCLR") & 0x00FFFFFFu)) {
    const char c = static_cast<char>(sig >> 24);
    if (c >= '2' && c <= '9')
      return {SpaceKind::Color, static_cast<std::uint32_t>(c - '0')};
    if (c >= 'A' && c <= 'F')
      return {SpaceKind::Color, static_cast<std::uint32_t>(c - 'A' + 10)};
  }
  return {SpaceKind::Unknown, sig};
}

std::size_t channel_count(IccColorSpace space) noexcept {
  switch (space.kind) {
  case SpaceKind::Gray:
    return 1;
  case SpaceKind::Cmyk:
    return 4;
  case SpaceKind::Color:
    return space.value;
  case SpaceKind::Unknown:
    return 0;
  default:
    return 3;
  }
}

std::string debug_text(ProfileClass c) {
  const char *name = kClassNames[static_cast<std::size_t>(c.kind)];
  if (c.kind == ClassKind::Unknown)
    return fmt::format("{}({})", name, c.signature);
  return name;
}

std::string debug_text(IccColorSpace space) {
  const char *name = kSpaceNames[static_cast<std::size_t>(space.kind)];
  if (space.kind == SpaceKind::Color || space.kind == SpaceKind::Unknown)
    return fmt::format("{}({})", name, space.value);
  return name;
}

} // namespace cms
