#pragma once
// Reading the exchange document that "edit.presets.exportImportPresets" imports: JSON text or a
// JSON value, read whole before anything is imported.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>

namespace engine {

// The `PresetFile` record of `data` (an object, an array or the JSON text of one). Fails with
// "not a preset file: {}" (the parser's or the record reader's message) or "not a preset file
// (format `{}`)" when the format is not "lumivandre-presets" (empty when missing).
[[nodiscard]] std::expected<nlohmann::json, std::string>
read_preset_file(const nlohmann::json &data);

} // namespace engine
