#pragma once
// The named readers and writers of single preference sections, over the section tables of the
// preferences record (preferences.hpp): a section read alone gives what the preferences reader
// gives for it, and a section writer adds (or replaces) its one member of the preferences object
// under construction with what the preferences writer writes there.
//
// Each reader is offered for a value handed over and for one only lent; both read alike.

#include "settings/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

using SectionResult = std::expected<nlohmann::json, JsonError>;

[[nodiscard]] SectionResult deserialize_general_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_general_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_interface_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_interface_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_workspace_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_workspace_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_tools_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_tools_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_export_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_export_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_cursors_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_cursors_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_plugins_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_plugins_prefs(nlohmann::json &&value);
[[nodiscard]] SectionResult deserialize_type_prefs(const nlohmann::json &value);
[[nodiscard]] SectionResult deserialize_type_prefs(nlohmann::json &&value);

// "export", "cursors", "plugIns" and "type" of `preferences`, the object being written.
void serialize_export_prefs(nlohmann::json &preferences, const nlohmann::json &section);
void serialize_cursors_prefs(nlohmann::json &preferences, const nlohmann::json &section);
void serialize_plugins_prefs(nlohmann::json &preferences, const nlohmann::json &section);
void serialize_type_prefs(nlohmann::json &preferences, const nlohmann::json &section);

} // namespace settings
