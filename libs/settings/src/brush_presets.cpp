// The tables of the brush preset records and the stored preset text writer.

#include "settings/brush_presets.hpp"

#include "settings/brush_settings.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/json_text_writer.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

// The third value is the default as JSON text. These defaults also decide what the stored writer
// leaves out, so changing one changes how stored presets without "captures" read back.
constexpr Field captures_fields[] = {
    {"size", &boolean, "true"},
    {"toolSettings", &boolean, "true"},
    {"color", &boolean, "false"},
};
constexpr Type captures = record("PresetCaptures", captures_fields);

// Null stands for no reference; write_tips leaves such members out, and the defaults here bring
// them back as null on reading.
constexpr Field tip_refs_fields[] = {
    {"tip", &optional_text, "null"},
    {"dualTip", &optional_text, "null"},
    {"texture", &optional_text, "null"},
};
constexpr Type tip_refs = record("TipRefs", tip_refs_fields);

// The group's fallback is the JSON text of an empty string, whereas the empty fallback of
// "captures" means the default record of its own type: size and toolSettings on, color off.
constexpr Field brush_preset_fields[] = {
    {"name", &text, "", true},      {"brush", &brush_settings_record, "", true},
    {"builtin", &boolean, "false"}, {"group", &text, R"("")"},
    {"folder", &text_list, "[]"},   {"captures", &captures},
};
constexpr Type brush_preset = record("BrushPreset", brush_preset_fields);
constexpr Type brush_preset_list = list_of(brush_preset);

// The stored form has no "builtin" or "group", so those keys are skipped as unknown when read; it
// adds "tips".
constexpr Field stored_preset_fields[] = {
    {"name", &text, "", true}, {"brush", &brush_settings_record, "", true},
    {"tips", &tip_refs},       {"folder", &text_list, "[]"},
    {"captures", &captures},
};
constexpr Type stored_preset = record("StoredPreset", stored_preset_fields);
constexpr Type stored_preset_list = list_of(stored_preset);

constexpr Field tip_info_fields[] = {
    {"width", &u32, "", true},
    {"height", &u32, "", true},
    {"preview", &text, "", true},
};
constexpr Type tip_info = record("TipInfo", tip_info_fields);
constexpr Type tip_info_map = map_of(tip_info);

void write_tips(std::string &out, const json &tips) {
  out += '{';
  bool first = true;
  for (const Field &field : tip_refs_fields) {
    // `first` changes only once a member is written, so skipped nulls leave no stray comma: with
    // just "texture" set, it is still true when that member is reached. Nulls are gone by then,
    // which is why the plain text type is enough.
    const auto found = tips.find(field.key);
    if (found == tips.end() || found->is_null())
      continue;
    append_json_member(out, first, field.key, text, *found);
    first = false;
  }
  out += '}';
}

// "name" and "brush" must be present, because operator[] on a const JSON object does not add a
// missing key. The other members fall back to empty or default values.
void write_one_preset(std::string &out, const json &preset) {
  out += '{';
  append_json_member(out, true, "name", text, preset["name"]);
  append_json_member(out, false, "brush", brush_settings_record, preset["brush"]);
  // "tips" is written even when it holds nothing, as {}, unlike the folder and captures below.
  out += ",\"tips\":";
  write_tips(out, preset.value("tips", json::object()));
  const json folder = preset.value("folder", json::array());
  if (!folder.empty())
    append_json_member(out, false, "folder", text_list, folder);
  // Captures equal to the default record are left out, and reading fills in the same record, so
  // the value survives the round trip.
  const json picked = preset.value("captures", default_value(captures));
  if (picked != default_value(captures))
    append_json_member(out, false, "captures", captures, picked);
  out += '}';
}

} // namespace

const Type &brush_preset_type() noexcept { return brush_preset; }
const Type &stored_preset_type() noexcept { return stored_preset; }
const Type &stored_preset_list_type() noexcept { return stored_preset_list; }
const Type &tip_refs_type() noexcept { return tip_refs; }
const Type &tip_info_type() noexcept { return tip_info; }
const Type &preset_captures_type() noexcept { return captures; }

PresetsResult deserialize_brush_presets(const json &value) {
  return read_value(brush_preset_list, value);
}

PresetsResult deserialize_brush_presets_stream(std::string_view text) {
  return read_json_text(brush_preset_list, text);
}

PresetsResult deserialize_stored_presets_stream(std::string_view text) {
  return read_json_text(stored_preset_list, text);
}

PresetsResult deserialize_tip_infos_stream(std::string_view text) {
  return read_json_text(tip_info_map, text);
}

// Appends the presets separated by commas but without the enclosing brackets, which the caller has
// to supply; an empty list appends nothing.
void write_stored_brush_presets(std::string &out, const json &presets) {
  bool first = true;
  for (const json &preset : presets) {
    if (!first)
      out += ',';
    first = false;
    write_one_preset(out, preset);
  }
}

// The flag picks the separator: a comma and line break after an earlier member, a bare line break
// for the first. No line break follows the version, so the next member or the closing brace must
// bring its own.
void write_version_field(PrettyObjectText &object) {
  object.out += object.has_member ? ",\n" : "\n";
  for (std::size_t level = 0; level < object.depth; ++level)
    object.out += object.indent;
  object.out += "\"version\": 1";
  object.has_member = true;
}

} // namespace settings
