// The tables of the grouped preset records and the custom shape list.

#include "settings/preset_groups.hpp"

#include "settings/effect_records.hpp"
#include "settings/path_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"
#include "settings/swatch_records.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

// The optional wrappers have names because the fields below point to their types, so a temporary
// would not do.
constexpr Type optional_blend = optional(blend_mode_record);
constexpr Type optional_f32 = optional(f32);
// A preset without a name or effects fails with a missing field error, while a missing blend or
// fill_opacity reads as null from its fallback.
constexpr Field style_preset_fields[] = {
    {"name", &text, "", true},
    {"effects", &effect_list_record, "", true},
    {"blend", &optional_blend, "null"},
    {"fill_opacity", &optional_f32, "null"},
};

constexpr Field shape_preset_fields[] = {
    {"name", &text, "", true},
    {"path", &path_record, "", true},
};

// A group's fields for a given list of items.
template <const Type &Items> struct GroupOf {
  // Static members give an instantiation one field table at a constant address, which its
  // constexpr record can point to.
  static constexpr Field fields[] = {
      {"name", &text, "", true},
      {"items", &Items, "", true},
  };
  static constexpr Type group = record("Group", fields);
  static constexpr Type list = list_of(group);
};

} // namespace

constexpr Type style_preset_record = record("StylePreset", style_preset_fields);
constexpr Type shape_preset_record = record("ShapePreset", shape_preset_fields);
// A custom shape has the fields of a shape preset under its own record name.
constexpr Type custom_shape_record = record("CustomShape", shape_preset_fields);

namespace {
// The item lists are named objects because a template argument taken by reference needs static
// storage.
constexpr Type gradient_items = list_of(gradient_preset_record);
constexpr Type style_items = list_of(style_preset_record);
constexpr Type shape_items = list_of(shape_preset_record);
constexpr Type swatch_items = list_of(swatch_record);
} // namespace

constexpr Type gradient_groups_record = GroupOf<gradient_items>::list;
constexpr Type style_groups_record = GroupOf<style_items>::list;
constexpr Type shape_groups_record = GroupOf<shape_items>::list;
constexpr Type pattern_groups_record = GroupOf<types::text_list>::list;
constexpr Type swatch_groups_record = GroupOf<swatch_items>::list;
constexpr Type custom_shapes_record = list_of(custom_shape_record);

const Type &style_preset_type() noexcept { return style_preset_record; }
const Type &shape_preset_type() noexcept { return shape_preset_record; }
const Type &custom_shape_type() noexcept { return custom_shape_record; }

// Reads a list of groups such as [{"name": "Basics", "items": []}]. A group may also come as the
// array ["Basics", []], since records accept both forms. One bad preset fails the whole list.
GroupsResult deserialize_gradient_groups(const json &value) {
  return read_value(gradient_groups_record, value);
}
GroupsResult deserialize_style_groups(const json &value) {
  return read_value(style_groups_record, value);
}
GroupsResult deserialize_shape_groups(const json &value) {
  return read_value(shape_groups_record, value);
}
GroupsResult deserialize_pattern_groups(const json &value) {
  return read_value(pattern_groups_record, value);
}
GroupsResult deserialize_swatch_groups(const json &value) {
  return read_value(swatch_groups_record, value);
}

// These three read a bare list of items, with no group level around it.
GroupsResult deserialize_style_presets(const json &value) { return read_value(style_items, value); }
GroupsResult deserialize_shape_presets(const json &value) { return read_value(shape_items, value); }
GroupsResult deserialize_swatches(const json &value) { return read_value(swatch_items, value); }

// Goes through the custom shape table, so an element of the wrong type is reported against struct
// CustomShape and not ShapePreset.
GroupsResult deserialize_named_paths(const json &value) {
  return read_value(custom_shapes_record, value);
}

GroupsResult custom_shapes_to_json(const json &shapes) {
  // write_value hands a value of the wrong shape back unchanged, so without this check a string or
  // number would come out as if it had been written.
  if (!shapes.is_array())
    return std::unexpected(invalid_type(shapes, "a sequence"));
  return write_value(custom_shapes_record, shapes);
}

} // namespace settings
