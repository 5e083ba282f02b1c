#pragma once
// The named readers of values that other records hold (the preference name sets, a brush tip
// reference split into kind and body, a texture pattern, the sampling mode, a warp mesh, a
// shortcut set, the positional preferences document) and the theme name writer, each over the
// one table that declares the value.

#include "settings/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace settings {

using NamedResult = std::expected<nlohmann::json, JsonError>;

[[nodiscard]] NamedResult parse_flame_shape(const nlohmann::json &value);
// "points", "pixels", "mm".
[[nodiscard]] NamedResult parse_type_units(const nlohmann::json &value);
// "postScript", "traditional".
[[nodiscard]] NamedResult parse_point_size(const nlohmann::json &value);
// "ask", "sameFolder".
[[nodiscard]] NamedResult parse_quick_export_location(const nlohmann::json &value);

// The name of theme `position` of the fourteen ("pro" ... "softLight") as a JSON string; a
// position past the list gives the default theme's name, "proMedium".
nlohmann::json theme_name(std::size_t position);

// A brush tip from the kind named ("round", "sampled", "stored") and its body, if any.
[[nodiscard]] NamedResult deserialize_brush_tip_ref(std::string_view kind,
                                                    std::optional<nlohmann::json> body);
// A brush texture's source: {"procedural": {...}}, {"tile": tile} or {"stored": tile}.
[[nodiscard]] NamedResult deserialize_brush_pattern(const nlohmann::json &value);
// "continuous", "once", "backgroundSwatch".
[[nodiscard]] NamedResult deserialize_paint_sampling(const nlohmann::json &value);
[[nodiscard]] NamedResult deserialize_bezier_mesh(const nlohmann::json &value);
// {shortcuts, alternateShortcuts}, one entry of the preferences' "shortcutSets".
[[nodiscard]] NamedResult deserialize_shortcut_set(const nlohmann::json &value);
// The preferences document given as the array of its members in declaration order; any other
// value is refused as not a preferences record.
[[nodiscard]] NamedResult deserialize_preferences_seq(const nlohmann::json &array);

} // namespace settings
