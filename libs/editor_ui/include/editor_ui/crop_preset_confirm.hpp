#pragma once
// Whether the New Crop Preset ("__cropPresetNew") and Delete Crop Preset ("__cropPresetDelete")
// dialogs may be confirmed. There is no crop preset library of its own: the crop presets are
// the tool presets of the engine's library ([{name, tool, options}], library order) whose tool
// names the Crop tool. New needs a usable name, Delete at least one ticked name that still
// names a crop preset. Every other form may be confirmed. Pure functions of the library and
// the form.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Whether a tool preset's tool text means the Crop tool: ASCII letters in any case, spaces,
// "-" and "_" ignored ("crop", "Crop Tool", "crop_tool").
[[nodiscard]] bool names_crop_tool(std::string_view tool);

// The names of the crop presets, in library order; a library that is not an array has none.
[[nodiscard]] std::vector<std::string> crop_tool_preset_names(const nlohmann::json &tool_presets);

// The form's "name" trimmed of Unicode white space, when it is a text of 1 to 255 characters
// (code points) after trimming; otherwise none.
[[nodiscard]] std::optional<std::string> crop_preset_name(const nlohmann::json &form);

// The crop presets, in library order, whose names are among the texts of the form's
// "selected" (compared byte for byte); stale names are dropped and duplicates count once.
[[nodiscard]] std::vector<std::string> selected_crop_presets(const nlohmann::json &tool_presets,
                                                             const nlohmann::json &form);

// Why a crop preset dialog cannot be confirmed yet ("Enter a name for the crop preset",
// "Select the crop presets to delete"), or none.
[[nodiscard]] std::optional<std::string>
crop_preset_confirm_refusal(const nlohmann::json &tool_presets, const nlohmann::json &form);

// Whether the dialog's primary button is enabled; true for every other form.
[[nodiscard]] bool crop_preset_dialog_can_confirm(const nlohmann::json &tool_presets,
                                                  const nlohmann::json &form);

} // namespace ui
