#pragma once
// The styles of a warp: none, a custom mesh, or one of fifteen presets. Each style has a name
// (its serialised form) and a PSD key ("warp" followed by the name, first letter capitalised).

#include <cstdint>
#include <optional>
#include <string_view>

namespace geom {

enum class WarpStyle : std::uint8_t {
  None = 0,
  Custom = 1,
  Arc = 2,
  ArcLower = 3,
  ArcUpper = 4,
  Arch = 5,
  Bulge = 6,
  ShellLower = 7,
  ShellUpper = 8,
  Flag = 9,
  Wave = 10,
  Fish = 11,
  Rise = 12,
  Fisheye = 13,
  Inflate = 14,
  Squeeze = 15,
  Twist = 16,
};

inline constexpr int kWarpStyleCount = 17;

// "none", "custom", "arc", ... "twist".
std::string_view warp_style_name(WarpStyle style) noexcept;

// "warpNone", "warpCustom", "warpArc", ... "warpTwist".
std::string_view warp_style_psd_key(WarpStyle style) noexcept;

// Reads a style from a name or a PSD key, ignoring white space (any Unicode White_Space code
// point, the text being UTF-8) and the case of ASCII letters; absent when nothing matches.
[[nodiscard]] std::optional<WarpStyle> parse_warp_style(std::string_view text);

} // namespace geom
