#pragma once
// XPM reading: XPM3 C sources and XPM2 line files into 8-bit RGBA, colours from "#" hex
// values, "None" (transparent) and the X11 colour names.

#include "codecs/decode.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace codecs {

[[nodiscard]] CodecResult<FlatImage> decode_xpm(Bytes bytes, const DecodeLimits &limits);

// One colour specification as red, green, blue, alpha; none when it is not understood.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> parse_xpm_color(std::string_view text);

} // namespace codecs
