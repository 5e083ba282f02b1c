#pragma once
// The JSON forms of the export, document and tool presets, the recorded actions of the actions
// library, the flame shapes of the render filter and the rows of the Measurement Log.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string_view>

namespace settings {

const Type &export_settings_type() noexcept;
const Type &export_preset_type() noexcept;
const Type &document_settings_type() noexcept;
const Type &document_preset_type() noexcept;
const Type &tool_preset_type() noexcept;
// {name, steps: [[command id, parameters]], disabled, dialogs: step indexes kept once each in
// ascending order, set: text or null, color}.
const Type &action_type() noexcept;
const Type &flame_shape_type() noexcept;
// A row of the Measurement Log: {id, values: data point to value}.
const Type &measurement_row_type() noexcept;

// The actions of `actions.json` or of "calledActions", in array order.
[[nodiscard]] std::expected<nlohmann::json, JsonError> deserialize_actions(const nlohmann::json &v);
// The same list read straight from the JSON text of `actions.json` (json_text_reader.hpp).
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_actions_stream(std::string_view text);

} // namespace settings
