/*
 * Checks single JSON values, such as one enumeration name, one brush record or one shortcut set,
 * against the type tables that describe whole records. Each reader picks a type, either from an
 * accessor or by looking up a field by key, and passes it with the value to read_value, whose
 * result or error goes back unchanged. Because the types come from the record tables, a name added
 * there is accepted here too.
 */
#include "settings/named_value_readers.hpp"

#include "settings/brush_records.hpp"
#include "settings/brush_settings.hpp"
#include "settings/path_records.hpp"
#include "settings/preferences.hpp"
#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace settings {
namespace {

using json = nlohmann::json;

// The field under `key` of `record`; every key asked for here is one the record declares.
const Field &field_of(const Type &record, std::string_view key) {
  // The search result is dereferenced without a test against the end, so renaming a key in a table
  // means renaming it in the callers here as well.
  return *std::ranges::find(record.fields, key, &Field::key);
}

NamedResult read_section_field(std::string_view section, std::string_view key, const json &value) {
  // Two lookups lead to the type: section key to record, then field key to field. The section must
  // be listed in preference_sections(), since section_type returns null for other keys.
  return read_value(*field_of(*section_type(section), key).type, value);
}

} // namespace

NamedResult parse_flame_shape(const json &value) { return read_value(flame_shape_type(), value); }
NamedResult parse_type_units(const json &value) {
  return read_section_field("unitsAndRulers", "typeUnits", value);
}
NamedResult parse_point_size(const json &value) {
  return read_section_field("unitsAndRulers", "pointSize", value);
}
NamedResult parse_quick_export_location(const json &value) {
  return read_section_field("export", "quickExportLocation", value);
}

// Turns a position in the theme enumeration into its name. Position 0 gives "pro" and 13 gives
// "softLight"; 14 or more falls back to the field's default, "proMedium".
json theme_name(std::size_t position) {
  const Field &theme = field_of(*section_type("interface"), "theme");
  const auto names = names_of(*theme.type);
  if (position < names.size())
    return std::string(names[position].name);
  return field_default(theme);
}

// Rebuilds the tagged form that the brush tip type is read from. A kind "K" without a body becomes
// the string "K"; with a body it becomes an object whose one key is "K". A body holding JSON null
// still counts as present.
NamedResult deserialize_brush_tip_ref(std::string_view kind, std::optional<json> body) {
  json value = std::string(kind);
  if (body)
    value = json{{std::string(kind), std::move(*body)}};
  return read_value(brush_tip_type(), value);
}

NamedResult deserialize_brush_pattern(const json &value) {
  return read_value(brush_pattern_type(), value);
}
NamedResult deserialize_paint_sampling(const json &value) {
  return read_value(paint_sampling_type(), value);
}
NamedResult deserialize_bezier_mesh(const json &value) {
  return read_value(bezier_mesh_type(), value);
}
NamedResult deserialize_shortcut_set(const json &value) {
  // shortcutSets is a map, so its element type is the record of one set.
  return read_value(*field_of(preferences_type(), "shortcutSets").type->element, value);
}

NamedResult deserialize_preferences_seq(const json &array) {
  // Only an array gets through; an object, which deserialize_preferences_ref passes on, is refused
  // here.
  if (!array.is_array())
    return std::unexpected(invalid_type(array, "struct Preferences"));
  return read_value(preferences_type(), array);
}

} // namespace settings
