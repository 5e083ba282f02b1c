#pragma once
// Dotted preference paths over the preference tree ("performance.historyStates",
// "shortcuts.file.open", "colorSettings.workingRgb") and the fixed tables that classify paths:
// choice lists, colour-valued keys, numeric ranges and the paths stored but not yet acted on.
//
// After "shortcuts.", "alternateShortcuts." or "menus.colors." the whole rest of a path is one
// map key, since command ids contain dots themselves. Pure functions of their inputs.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine::prefs {

// The value at `path` inside `tree` (the empty path: the whole tree), or null.
const nlohmann::json *json_at_path(const nlohmann::json &tree, std::string_view path);

// Stores `value` at `path`: replaces an existing entry, adds new map entries; refuses with
// "unknown preference `{}`", "`{}` is not a map", "`{}` is not inside a section" or "empty
// path", leaving the tree unchanged.
[[nodiscard]] std::expected<void, std::string>
set_json_at_path(nlohmann::json &tree, std::string_view path, nlohmann::json value);

// The map prefix `path` begins with ("shortcuts.", "alternateShortcuts.", "menus.colors."), or
// empty.
std::string_view map_prefix(std::string_view path) noexcept;

// The allowed texts of a choice-valued path, in the order they are offered; empty for others.
std::span<const std::string_view> pref_allowed_values(std::string_view path) noexcept;
bool pref_is_color(std::string_view path) noexcept;
// The inclusive range of a numeric path.
struct NumericRange {
  double min = 0;
  double max = 0;
};
std::optional<NumericRange> pref_numeric_range(std::string_view path) noexcept;
// True for the paths stored and written like all others that nothing acts on yet.
bool pref_key_marked(std::string_view path) noexcept;

// "#rrggbb" (white space around it and any number of leading '#' allowed) as red, green, blue.
std::optional<std::array<std::uint8_t, 3>> parse_hex_rgb(std::string_view text);

// The position of a theme name among the fourteen themes, and whether a theme is dark.
std::optional<std::size_t> parse_theme_id(std::string_view text) noexcept;
bool is_dark_theme(std::string_view name) noexcept;

} // namespace engine::prefs
