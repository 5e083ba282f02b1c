// The tables of the preset records, the action record and the flame shapes.

#include "settings/preset_records.hpp"

#include "settings/json_text_reader.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

// All of these are required, so a missing one fails the read instead of getting a default. Integer
// widths set the ranges: quality takes 0 to 255, and 256 is an invalid value.
constexpr Field export_settings_fields[] = {
    {"format", &text, "", true},      {"quality", &u8, "", true},
    {"lossless", &boolean, "", true}, {"transparency", &boolean, "", true},
    {"scale", &f64, "", true},        {"width", &u32, "", true},
    {"height", &u32, "", true},       {"lockAspect", &boolean, "", true},
    {"sizing", &text, "", true},      {"metadata", &text, "", true},
    {"profile", &text, "", true},     {"embedProfile", &boolean, "", true},
    {"tgaBits", &text, "", true},
};
constexpr Type export_settings = record("ExportPresetSettings", export_settings_fields);
constexpr Field export_preset_fields[] = {
    {"name", &text, "", true},
    {"settings", &export_settings, "", true},
};
constexpr Type export_preset = record("ExportPreset", export_preset_fields);

// The text is what errors report as expected when the value is not an array or has too few
// numbers.
constexpr Type rgb_triple = fixed_array(f32, 3, "an array of length 3");
constexpr Type optional_rgb = optional(rgb_triple);
// A missing backgroundColor reads as null, and the writer then drops the key again, so settings
// without a colour keep their form through a read and a write.
constexpr Field document_settings_fields[] = {
    {"width", &u32, "", true},
    {"height", &u32, "", true},
    {"resolution", &f32, "", true},
    {"mode", &text, "", true},
    {"depth", &u8, "", true},
    {"background", &text, "", true},
    // Left out when the settings hold no colour, rather than written as null.
    {"backgroundColor", &optional_rgb, "null", false, "", false, true},
    {"unit", &text, "", true},
    {"resolutionUnit", &text, "", true},
};
constexpr Type document_settings = record("DocumentSettings", document_settings_fields);
constexpr Field document_preset_fields[] = {
    {"name", &text, "", true},
    {"settings", &document_settings, "", true},
};
constexpr Type document_preset = record("DocumentPreset", document_preset_fields);

// The options can be any JSON and pass through unchecked; when missing they read as null.
constexpr Field tool_preset_fields[] = {
    {"name", &text, "", true},
    {"tool", &text, "", true},
    {"options", &any, "null"},
};
constexpr Type tool_preset = record("ToolPreset", tool_preset_fields);

// A step is a JSON array, not an object: ["blur", {"radius": 2}] has its command first and its
// params second. The keys here only name the positions.
constexpr Field step_fields[] = {{"command", &text}, {"params", &any}};
constexpr Type step = tuple_of(step_fields);
constexpr Type steps = list_of(step);
// Step indexes are machine-word sized; their errors expect "usize".
constexpr Type step_index{.kind = Kind::U64, .name = "usize"};
constexpr Type indexes = list_of(step_index);

// Step indexes are a set: each once, ascending.
std::expected<json, JsonError> finish_action(json action) {
  // Runs after the record has been read, so both keys exist and hold unsigned integers. That is
  // why the conversion below needs no checks.
  for (const char *key : {"disabled", "dialogs"}) {
    std::vector<std::uint64_t> values = action[key].get<std::vector<std::uint64_t>>();
    std::sort(values.begin(), values.end());
    // unique drops only neighbouring duplicates, so the sort has to come first: [5, 1, 5] becomes
    // [1, 5, 5] and then [1, 5].
    values.erase(std::unique(values.begin(), values.end()), values.end());
    action[key] = values;
  }
  return action;
}

// Only the name is required. Missing steps, disabled and dialogs become empty lists through their
// type's default. Fallbacks are JSON text, so the empty string for color needs its own quotes
// inside the literal. The order of the fields also matters, because an action given as an array is
// read by position.
constexpr Field action_fields[] = {
    {"name", &text, "", true},       {"steps", &steps},
    {"disabled", &indexes},          {"dialogs", &indexes},
    {"set", &optional_text, "null"}, {"color", &text, R"("")"},
};
// Written out field by field in order to set finish, which read_record calls once the fields have
// been read without error.
constexpr Type action{
    .kind = Kind::Record, .name = "Action", .fields = action_fields, .finish = finish_action};
constexpr Type action_list = list_of(action);

// None of the names carries a payload, so a shape reads as a plain string. The first name is also
// what default_value returns for this type.
constexpr Variant flame_shape_names[] = {
    {"parallel"}, {"toCenter"}, {"spread"}, {"oval"}, {"pointed"}};
constexpr Type flame_shape = enumeration(flame_shape_names);

constexpr Field measurement_fields[] = {{"id", &u64, "", true}, {"values", &any_map, "", true}};
constexpr Type measurement_row = record("MeasurementLogRow", measurement_fields);

} // namespace

const Type &export_settings_type() noexcept { return export_settings; }
const Type &export_preset_type() noexcept { return export_preset; }
const Type &document_settings_type() noexcept { return document_settings; }
const Type &document_preset_type() noexcept { return document_preset; }
const Type &tool_preset_type() noexcept { return tool_preset; }
const Type &action_type() noexcept { return action; }
const Type &flame_shape_type() noexcept { return flame_shape; }
const Type &measurement_row_type() noexcept { return measurement_row; }

std::expected<json, JsonError> deserialize_actions(const json &value) {
  return read_value(action_list, value);
}

// Takes JSON text instead of a parsed value but uses the same action table, so a change to the
// table reaches both functions.
std::expected<json, JsonError> deserialize_actions_stream(std::string_view text) {
  return read_json_text(action_list, text);
}

} // namespace settings
