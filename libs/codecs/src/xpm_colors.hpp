#pragma once
// Colour lookup for XPM palettes: X11 colour names (the caller folds the name to lower case
// and drops spaces, hyphens and underscores).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace codecs::detail {

[[nodiscard]] std::optional<std::array<std::uint8_t, 3>> x11_color(std::string_view key);

} // namespace codecs::detail
