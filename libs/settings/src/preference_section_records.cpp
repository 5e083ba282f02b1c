/*
 * Reads and writes preference sections one at a time. Each public function supplies a fixed
 * section key to read_section or write_section, which finds the record type through section_type
 * and leaves the conversion to read_value or write_value. Readers return a result that may hold an
 * error, while writers store the section into the preferences object the caller passes in. No
 * state is kept between calls.
 */
#include "settings/preference_section_records.hpp"

#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace settings {
namespace {

using json = nlohmann::json;

// Every key named here is one of the eighteen sections.
SectionResult read_section(std::string_view key, const json &value) {
  // section_type returns null for an unknown key and the result is dereferenced at once, so the
  // spelling must match the section table exactly, as in "plugIns" with its capital I.
  return read_value(*section_type(key), value);
}

void write_section(json &preferences, std::string_view key, const json &section) {
  // The right side is evaluated first, so if write_value throws, no key has been added yet. The
  // subscript then creates the key or replaces the old section, and turns a null preferences value
  // into an object; other non-object values make it throw.
  preferences[std::string(key)] = write_value(*section_type(key), section);
}

} // namespace

SectionResult deserialize_general_prefs(const json &value) {
  return read_section("general", value);
}
// The named parameter is an lvalue here, so nothing is moved out of it and the reading is the same
// as in the const overload.
SectionResult deserialize_general_prefs(json &&value) { return read_section("general", value); }
SectionResult deserialize_interface_prefs(const json &value) {
  return read_section("interface", value);
}
SectionResult deserialize_interface_prefs(json &&value) { return read_section("interface", value); }
SectionResult deserialize_workspace_prefs(const json &value) {
  return read_section("workspace", value);
}
SectionResult deserialize_workspace_prefs(json &&value) { return read_section("workspace", value); }
SectionResult deserialize_tools_prefs(const json &value) { return read_section("tools", value); }
SectionResult deserialize_tools_prefs(json &&value) { return read_section("tools", value); }
SectionResult deserialize_export_prefs(const json &value) { return read_section("export", value); }
SectionResult deserialize_export_prefs(json &&value) { return read_section("export", value); }
SectionResult deserialize_cursors_prefs(const json &value) {
  return read_section("cursors", value);
}
SectionResult deserialize_cursors_prefs(json &&value) { return read_section("cursors", value); }
SectionResult deserialize_plugins_prefs(const json &value) {
  return read_section("plugIns", value);
}
SectionResult deserialize_plugins_prefs(json &&value) { return read_section("plugIns", value); }
SectionResult deserialize_type_prefs(const json &value) { return read_section("type", value); }
SectionResult deserialize_type_prefs(json &&value) { return read_section("type", value); }

void serialize_export_prefs(json &preferences, const json &section) {
  write_section(preferences, "export", section);
}
void serialize_cursors_prefs(json &preferences, const json &section) {
  write_section(preferences, "cursors", section);
}
void serialize_plugins_prefs(json &preferences, const json &section) {
  write_section(preferences, "plugIns", section);
}
void serialize_type_prefs(json &preferences, const json &section) {
  write_section(preferences, "type", section);
}

} // namespace settings
