/*
 * Writes single parts of a brush, either into a JSON object that the caller supplies or as one
 * more member of a JSON text. Each writer pairs a key with the type that describes the value and
 * leaves the conversion to write_value or append_json_member. The option sections and the combine
 * mode find their types by key in the brush settings table, so a field added to a section there is
 * picked up here without an edit.
 */
#include "settings/brush_section_writers.hpp"

#include "settings/brush_records.hpp"
#include "settings/brush_settings.hpp"
#include "settings/json_text_writer.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace settings {
namespace {

using json = nlohmann::json;

// The type of one field of `record`: the brush tables are the only place a section's shape is
// declared, so the writers look it up there rather than keep a copy.
const Type &field_type(const Type &record, std::string_view key) {
  // The key must name a field of the record: the search result is used at once, with no fallback
  // type for an unknown key.
  const auto found = std::ranges::find(record.fields, key, &Field::key);
  return *found->type;
}

// Only the top-level keys of the brush settings record work here, such as "texture" or "pose".
const Type &section_type(std::string_view key) { return field_type(brush_settings_type(), key); }

// The combine mode is declared once, for the texture and the dual brush alike.
const Type &combine_mode_type() { return field_type(section_type("texture"), "mode"); }

// The key picks the type and also names the member, so a section cannot be written with another
// section's type. A member already stored under that key is replaced; the others stay.
void add_section(json &object, std::string_view key, const json &section) {
  object[std::string(key)] = write_value(section_type(key), section);
}

} // namespace

void serialize_brush_shape_dynamics(json &object, const json &section) {
  add_section(object, "shapeDynamics", section);
}
void serialize_brush_scattering(json &object, const json &section) {
  add_section(object, "scattering", section);
}
void serialize_brush_texture(json &object, const json &section) {
  add_section(object, "texture", section);
}
void serialize_brush_dual_brush(json &object, const json &section) {
  add_section(object, "dualBrush", section);
}
void serialize_brush_color_dynamics(json &object, const json &section) {
  add_section(object, "colorDynamics", section);
}
void serialize_brush_transfer(json &object, const json &section) {
  add_section(object, "transfer", section);
}
void serialize_brush_pose(json &object, const json &section) {
  add_section(object, "pose", section);
}
void serialize_brush_smoothing(json &object, const json &section) {
  add_section(object, "smoothing", section);
}
void serialize_brush_locks(json &object, const json &section) {
  add_section(object, "locks", section);
}
void serialize_brush_mixer(json &object, const json &section) {
  add_section(object, "mixer", section);
}

// A dynamic has the same type wherever it occurs, so the caller names the member, for example
// "size" or "angle" within the shape dynamics.
void serialize_brush_dynamic(json &object, std::string_view key, const json &dynamic) {
  object[std::string(key)] = write_value(dynamic_type(), dynamic);
}

void serialize_brush_combine_mode(json &object, const json &mode) {
  object["mode"] = write_value(combine_mode_type(), mode);
}

void serialize_brush_tip(json &object, const json &tip) {
  object["tip"] = write_value(brush_tip_type(), tip);
}

// Text counterpart of serialize_brush_dynamic, using the same type. `first` is passed on
// unchanged, so keeping track of it is the caller's part.
void write_dynamic_field(std::string &out, bool first, std::string_view key, const json &dynamic) {
  append_json_member(out, first, key, dynamic_type(), dynamic);
}

void write_combine_mode_field(std::string &out, bool first, const json &mode) {
  append_json_member(out, first, "mode", combine_mode_type(), mode);
}

void write_tip_field(std::string &out, bool first, const json &tip) {
  append_json_member(out, first, "tip", brush_tip_type(), tip);
}

} // namespace settings
