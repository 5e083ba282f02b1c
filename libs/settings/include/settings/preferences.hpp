#pragma once
// The user preferences record: 35 members in a fixed order, first the eighteen preference
// sections ("general" ... "integrations"), then the shortcut overrides and sets, menu and
// toolbar customisation, the user dictionary, saved workspaces and the editor's stored window
// and tool state (JSON values kept unchanged), and the script event bindings.
//
// The record is held as its canonical JSON object (schema.hpp). Every member is optional when
// read: an absent one takes the default record's value. "colorSettings", "version" and
// "presets" of the preferences file are not members; the preference load takes them out first.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace settings {

const Type &preferences_type() noexcept;

// The types of the eighteen sections with their member keys, in declaration order.
struct SectionEntry {
  std::string_view key;
  const Type *type;
};
std::span<const SectionEntry> preference_sections() noexcept;
// The section under `key`, or null.
const Type *section_type(std::string_view key) noexcept;

// Every section at its defaults, empty maps and lists, the empty active-set name, null stored
// values, script events off.
nlohmann::json default_preferences();

[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_preferences(nlohmann::json &&value);
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_preferences_ref(const nlohmann::json &value);
bool is_valid_preferences(const nlohmann::json &value);

// The texts of the quick-export format and metadata settings of the "export" section.
enum class QuickExportFormat : std::uint8_t { Png, Jpg, Gif, Webp };
enum class QuickExportMetadata : std::uint8_t { None, Copyright, All };
nlohmann::json export_format_name(QuickExportFormat format);
nlohmann::json export_metadata_name(QuickExportMetadata metadata);

// All 35 members; non-finite floats as null.
nlohmann::json serialize_preferences(const nlohmann::json &preferences);

} // namespace settings
