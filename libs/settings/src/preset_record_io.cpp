/*
 * Joins the single preset records to the generic reader and writer: a function picks the table for
 * its kind of preset and hands it to read_value or write_value. Reading checks the value, fills in
 * defaults and can return an error. Writing has no error path and passes a value of the wrong
 * shape through, so it is best given values that were read first.
 */
#include "settings/preset_record_io.hpp"

#include "settings/effect_records.hpp"
#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {

using json = nlohmann::json;

PresetResult deserialize_export_settings(const json &value) {
  return read_value(export_settings_type(), value);
}
json export_preset_to_json(const json &preset) { return write_value(export_preset_type(), preset); }

PresetResult deserialize_document_settings(const json &value) {
  return read_value(document_settings_type(), value);
}
json document_settings_to_json(const json &settings) {
  return write_value(document_settings_type(), settings);
}
json named_document_preset_to_json(const json &preset) {
  return write_value(document_preset_type(), preset);
}

PresetResult deserialize_tool_preset(const json &value) {
  return read_value(tool_preset_type(), value);
}
PresetResult read_tool_presets(const json &value) {
  // The list refers to its element type by address, which holds because tool_preset_type returns a
  // constant with static storage.
  static const Type list{.kind = Kind::List, .element = &tool_preset_type()};
  return read_value(list, value);
}

PresetResult deserialize_gradient_preset(const json &value) {
  return read_value(gradient_preset_type(), value);
}
json gradient_preset_to_json(const json &preset) {
  return write_value(gradient_preset_type(), preset);
}
PresetResult deserialize_preset_stops(const json &value) {
  return read_value(preset_stops_type(), value);
}

json measurement_to_json(const json &row) { return write_value(measurement_row_type(), row); }

} // namespace settings
