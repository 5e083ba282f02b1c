#pragma once
// The exchange document of "edit.presets.exportImportPresets": `PresetFile` {format, version,
// brushes, customShapes, toolPresets}, every member optional (format "" and version 0 by
// default, the lists empty), or the array of the five in that order.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

const Type &preset_file_type() noexcept;

[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_preset_file(const nlohmann::json &value);

} // namespace settings
