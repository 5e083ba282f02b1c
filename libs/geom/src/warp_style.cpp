#include "geom/warp_style.hpp"

#include "base/ascii.hpp"

#include <array>
#include <string>

namespace geom {
namespace {

constexpr std::array<std::string_view, kWarpStyleCount> kNames{
    "none",  "custom",     "arc",        "arcLower", "arcUpper", "arch",
    "bulge", "shellLower", "shellUpper", "flag",     "wave",     "fish",
    "rise",  "fisheye",    "inflate",    "squeeze",  "twist"};

constexpr std::array<std::string_view, kWarpStyleCount> kPsdKeys{
    "warpNone",  "warpCustom",     "warpArc",        "warpArcLower", "warpArcUpper", "warpArch",
    "warpBulge", "warpShellLower", "warpShellUpper", "warpFlag",     "warpWave",     "warpFish",
    "warpRise",  "warpFisheye",    "warpInflate",    "warpSqueeze",  "warpTwist"};

// Length in bytes of the UTF-8 encoded white space code point starting at text[i], or 0.
std::size_t white_space_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
    return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) // U+0085, U+00A0
    return 2;
  if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) // U+1680
    return 3;
  if (b0 == 0xE2 && byte(1) == 0x80) {
    const unsigned b2 = byte(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)
      return 3;
  }
  if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) // U+205F
    return 3;
  if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) // U+3000
    return 3;
  return 0;
}

std::string normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t skip = white_space_length(text, i)) {
      i += skip;
      continue;
    }
    out.push_back(base::ascii_lower(text[i++]));
  }
  return out;
}

} // namespace

std::string_view warp_style_name(WarpStyle style) noexcept {
  return kNames[static_cast<std::size_t>(style)];
}

std::string_view warp_style_psd_key(WarpStyle style) noexcept {
  return kPsdKeys[static_cast<std::size_t>(style)];
}

std::optional<WarpStyle> parse_warp_style(std::string_view text) {
  const std::string key = normalise(text);
  for (int i = 0; i < kWarpStyleCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (base::ascii_iequals(key, kNames[index]) || base::ascii_iequals(key, kPsdKeys[index]))
      return static_cast<WarpStyle>(i);
  }
  return std::nullopt;
}

} // namespace geom
