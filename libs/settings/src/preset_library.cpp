// The table of the preset library record and its writer.

#include "settings/preset_library.hpp"

#include "settings/effect_records.hpp"
#include "settings/preset_groups.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"
#include "settings/swatch_records.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

constexpr Type gradient_groups = optional(gradient_groups_record);
constexpr Type current_gradient = optional(gradient_preset_record);
constexpr Type style_groups = optional(style_groups_record);
constexpr Type shape_groups = optional(shape_groups_record);
constexpr Type pattern_groups = optional(pattern_groups_record);
constexpr Type custom_shapes = optional(custom_shapes_record);
constexpr Type layer_defaults = optional(any_map);
constexpr Type swatch_groups = optional(swatch_groups_record);

// No field is required and the fallbacks are all null, so {} reads as a library with its twelve
// keys set to null.
constexpr Field library_fields[] = {
    {"gradients", &gradient_groups, "null"},     {"gradient", &current_gradient, "null"},
    {"styles", &style_groups, "null"},           {"shapes", &shape_groups, "null"},
    {"pattern_groups", &pattern_groups, "null"}, {"tool_presets", &optional_any, "null"},
    {"documents", &optional_any, "null"},        {"recent_documents", &optional_any, "null"},
    {"export_presets", &optional_any, "null"},   {"custom_shapes", &custom_shapes, "null"},
    {"layer_defaults", &layer_defaults, "null"}, {"swatches", &swatch_groups, "null"},
};
constexpr Type library = record("PresetLibraryRecord", library_fields);

} // namespace

const Type &preset_library_type() noexcept { return library; }

// Built from the fallbacks above. A field marked as required would be missing here, because
// default_value leaves required fields out.
json empty_preset_library() { return default_value(library); }

std::expected<json, JsonError> preset_library_to_json(const json &value) {
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "struct PresetLibraryRecord"));
  json out = write_value(library, value);
  // The writer skips keys that the value lacks. They are put back as null, so the output holds the
  // full set of keys.
  for (const Field &field : library_fields)
    if (!out.contains(field.key))
      out[std::string(field.key)] = nullptr;
  // One branch is a temporary, so the conditional yields a copy. Binding it to the reference keeps
  // it alive while its address is passed on below.
  const json &swatches = value.contains("swatches") ? value["swatches"] : json();
  // Replaces what the generic writer made of the swatches, since this writer leaves out the
  // default kind.
  out["swatches"] = serialize_swatch_groups(swatches.is_null() ? nullptr : &swatches);
  return out;
}

json blend_mode_to_json(std::size_t position) {
  // Positions count from 0 in table order, so reordering the blend mode table changes the result.
  // A position past the end gives "Normal".
  const auto names = names_of(blend_mode_record);
  return position < names.size() ? json(names[position].name) : json("Normal");
}

} // namespace settings
