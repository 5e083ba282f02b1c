#pragma once
// The window icon, decoded from the PNG built into the program (256 x 256, RGBA).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace app {

struct WindowIcon {
  std::vector<std::uint8_t> rgba; // rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The built-in PNG's bytes.
[[nodiscard]] std::span<const std::uint8_t> builtin_icon_png();
// The icon, or none after logging "app icon: {}" (the window then has none of its own).
[[nodiscard]] std::shared_ptr<const WindowIcon>
decode_window_icon(std::span<const std::uint8_t> png);

} // namespace app
