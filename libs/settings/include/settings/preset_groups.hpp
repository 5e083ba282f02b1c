#pragma once
// The preset records the preset libraries keep in named groups, and the groups themselves:
// `StylePreset` {name, effects, blend, fill_opacity} (blend and fill opacity null when the style
// sets no blending options), `ShapePreset` {name, path}, the `Group` {name, items} of gradient,
// style, shape, pattern (pattern ids) and swatch presets, and the flat custom shape list
// (`CustomShape` {name, path}) beside them.
//
// Each group list reader is one generic reader over the item record; a failure anywhere drops
// the whole list.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

// The records as objects, for the tables of other records.
extern const Type style_preset_record;
extern const Type shape_preset_record;
extern const Type custom_shape_record;
extern const Type gradient_groups_record;
extern const Type style_groups_record;
extern const Type shape_groups_record;
extern const Type pattern_groups_record;
extern const Type swatch_groups_record;
extern const Type custom_shapes_record;

const Type &style_preset_type() noexcept;
const Type &shape_preset_type() noexcept;
const Type &custom_shape_type() noexcept;

using GroupsResult = std::expected<nlohmann::json, JsonError>;

[[nodiscard]] GroupsResult deserialize_gradient_groups(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_style_groups(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_shape_groups(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_pattern_groups(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_swatch_groups(const nlohmann::json &value);

[[nodiscard]] GroupsResult deserialize_style_presets(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_shape_presets(const nlohmann::json &value);
[[nodiscard]] GroupsResult deserialize_swatches(const nlohmann::json &value);

// The custom shape list, in array order.
[[nodiscard]] GroupsResult deserialize_named_paths(const nlohmann::json &value);
// [{name, path}] with each path as {fill_rule, inverted, subpaths}; it fails only where a path
// does not write, which a list that was read cannot do.
[[nodiscard]] GroupsResult custom_shapes_to_json(const nlohmann::json &shapes);

} // namespace settings
