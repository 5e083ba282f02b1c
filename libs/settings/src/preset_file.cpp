/*
 * Describes the preset file record, which gathers brushes, custom shapes and tool presets beside a
 * format and a version, and reads JSON against it.
 */
#include "settings/preset_file.hpp"

#include "settings/brush_presets.hpp"
#include "settings/preset_groups.hpp"
#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

// The element address comes from a function call, and both lists must precede the field table that
// points at them.
const Type brush_list{.kind = Kind::List, .element = &brush_preset_type()};
const Type tool_list{.kind = Kind::List, .element = &tool_preset_type()};
// Each row has a default; the three collections start as empty lists.
const Field preset_file_fields[] = {
    {"format", &types::text, R"("")"}, {"version", &types::u32, "0"},
    {"brushes", &brush_list, "[]"},    {"customShapes", &custom_shapes_record, "[]"},
    {"toolPresets", &tool_list, "[]"},
};
const Type preset_file{.kind = Kind::Record, .name = "PresetFile", .fields = preset_file_fields};

} // namespace

const Type &preset_file_type() noexcept { return preset_file; }

std::expected<nlohmann::json, JsonError> deserialize_preset_file(const nlohmann::json &value) {
  return read_value(preset_file, value);
}

} // namespace settings
