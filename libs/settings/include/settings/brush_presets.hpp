#pragma once
// The brush preset records:
// - `BrushPreset` {name, brush, builtin, group, folder, captures}: a preset of the brush preset
//   library and of exported preset files, read from an in-memory value;
// - `StoredPreset` {name, brush, tips, folder, captures}: a preset inside a brush group file of
//   the preset store, read from and written to JSON text; `TipRefs` {tip, dualTip, texture}
//   names the stored tip images its brush uses;
// - `TipInfo` {width, height, preview}: the size and preview key of one stored tip, the values
//   of a group file's "tips" map;
// - `PresetCaptures` {size, toolSettings, color}: what picking a preset sets besides the brush.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace settings {

const Type &brush_preset_type() noexcept;
const Type &stored_preset_type() noexcept;
const Type &stored_preset_list_type() noexcept;
const Type &tip_refs_type() noexcept;
const Type &tip_info_type() noexcept;
const Type &preset_captures_type() noexcept;

using PresetsResult = std::expected<nlohmann::json, JsonError>;

// The "brushes" list of an exported preset file, in array order.
[[nodiscard]] PresetsResult deserialize_brush_presets(const nlohmann::json &value);
// The same list read straight from JSON text.
[[nodiscard]] PresetsResult deserialize_brush_presets_stream(std::string_view text);
// The "presets" list of a brush group file, read from its JSON text.
[[nodiscard]] PresetsResult deserialize_stored_presets_stream(std::string_view text);
// The "tips" map of a brush group file, read from its JSON text; a tip id given twice keeps its
// later value.
[[nodiscard]] PresetsResult deserialize_tip_infos_stream(std::string_view text);

// The elements of a group file's "presets" array, comma-separated and compact; the caller
// writes the brackets. "tips" is always written with its present references, "folder" only
// when not empty and "captures" only when they differ from the default.
void write_stored_brush_presets(std::string &out, const nlohmann::json &presets);

// A pretty-printed JSON object being written: its text, the indentation of one level, the
// depth of the object's members and whether it holds a member yet.
struct PrettyObjectText {
  std::string &out;
  std::string_view indent = "  ";
  std::size_t depth = 1;
  bool has_member = false;
};

// The member "version": 1 on a line of its own, after a comma unless it is the first.
void write_version_field(PrettyObjectText &object);

} // namespace settings
