#pragma once
// The colour label of a layer in the Layers panel.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace doc {

enum class LabelColor : std::uint8_t {
  None = 0,
  Red = 1,
  Orange = 2,
  Yellow = 3,
  Green = 4,
  Blue = 5,
  Violet = 6,
  Gray = 7,
  Seafoam = 8,
  Indigo = 9,
  Magenta = 10,
  Fuchsia = 11
};

// Stored names, by value.
inline constexpr std::array<std::string_view, 12> label_color_names{
    "None",   "Red",  "Orange",  "Yellow", "Green",   "Blue",
    "Violet", "Gray", "Seafoam", "Indigo", "Magenta", "Fuchsia"};

// The names commands and menus use, by value.
inline constexpr std::array<std::string_view, 12> label_color_command_names{
    "none",   "red",  "orange",  "yellow", "green",   "blue",
    "violet", "gray", "seafoam", "indigo", "magenta", "fuchsia"};

// Exact, case-sensitive match of a command name; anything else is none.
[[nodiscard]] std::optional<LabelColor> parse_label_color(std::string_view text) noexcept;

} // namespace doc
