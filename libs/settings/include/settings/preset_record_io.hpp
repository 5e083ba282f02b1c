#pragma once
// The named readers and writers of the export, document, tool and gradient presets, over the
// tables of preset_records.hpp and effect_records.hpp. The writers give the record writer's
// object: every key (a document's "backgroundColor" only when it holds a colour), held in
// ascending byte order, floats widened from 32 bits, a non-finite float as null; they cannot fail
// on a record as read.

#include "settings/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

using PresetResult = std::expected<nlohmann::json, JsonError>;

// The thirteen "settings" of an export preset.
[[nodiscard]] PresetResult deserialize_export_settings(const nlohmann::json &value);
// {name, settings}.
nlohmann::json export_preset_to_json(const nlohmann::json &preset);

[[nodiscard]] PresetResult deserialize_document_settings(const nlohmann::json &value);
nlohmann::json document_settings_to_json(const nlohmann::json &settings);
// {name, settings}.
nlohmann::json named_document_preset_to_json(const nlohmann::json &preset);

// {name, tool, options}; the options are kept as they are, null when absent.
[[nodiscard]] PresetResult deserialize_tool_preset(const nlohmann::json &value);
// A JSON array of tool presets in order; the first preset refused refuses the list.
[[nodiscard]] PresetResult read_tool_presets(const nlohmann::json &value);

// {name, stops, opacity}.
[[nodiscard]] PresetResult deserialize_gradient_preset(const nlohmann::json &value);
nlohmann::json gradient_preset_to_json(const nlohmann::json &preset);
// The colour stops of a gradient preset: [location, "foreground" | "background" | {"rgb": [r, g,
// b]}].
[[nodiscard]] PresetResult deserialize_preset_stops(const nlohmann::json &value);

// A Measurement Log row {id, values}, the values as they were recorded.
nlohmann::json measurement_to_json(const nlohmann::json &row);

} // namespace settings
