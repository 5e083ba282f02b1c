// Fuzzes the preferences, colour settings, brush, effect, action, preset, camera raw, shortcut
// and .kys readers with arbitrary text: a record that reads writes out and reads back to the
// same record (or, holding a non-finite float, no longer reads); a shortcut text that parses
// has a canonical text.

#include "settings/brush_presets.hpp"
#include "settings/brush_settings.hpp"
#include "settings/camera_raw.hpp"
#include "settings/color_settings.hpp"
#include "settings/effect_records.hpp"
#include "settings/kys_file.hpp"
#include "settings/paragraph_style.hpp"
#include "settings/path_records.hpp"
#include "settings/preferences.hpp"
#include "settings/preset_groups.hpp"
#include "settings/preset_library.hpp"
#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"
#include "settings/shortcut_text.hpp"
#include "settings/swatch_records.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Reads a record, writes it and reads the result again. A value the reader refuses ends the check
// at once, so the same input can be offered to readers of quite different records.
template <class Read, class Write>
void round_trip(const nlohmann::json &value, Read read, Write write) {
  auto record = read(value);
  if (!record)
    return;
  auto again = read(write(*record));
  // A second read that fails is let through; only a record that reads back changed stops the
  // fuzzer.
  if (again && *again != *record)
    __builtin_trap();
}

} // namespace

// The shortcut and .kys readers take the raw text, so they run before the JSON parse, which ends
// the run for text that is not JSON.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  if (const auto canonical = settings::parse_shortcut(text))
    if (canonical->empty())
      __builtin_trap();
  if (const auto kys = settings::parse_kys(text))
    for (const settings::KysFileEntry &entry : kys->commands)
      for (const std::string &shortcut : entry.shortcuts)
        (void)settings::shortcut_from_kys(*kys, shortcut);
  // The last argument turns exceptions off, so malformed text gives a discarded value instead of a
  // throw.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded())
    return 0;
  round_trip(value, settings::deserialize_preferences_ref, settings::serialize_preferences);
  round_trip(value, settings::deserialize_color_settings, settings::serialize_color_settings);
  round_trip(value, settings::deserialize_brush_settings, settings::serialize_brush_settings);
  round_trip(value, settings::deserialize_effect, settings::serialize_effect);
  // The list holds addresses, so the functions in it must return references to types that outlive
  // the loop. The two lambdas capture the pointer so that reading and writing use the same type.
  // The action and alternate shortcut readers after the loop are only run, with no comparison.
  for (const settings::Type *type :
       {&settings::char_style_type(), &settings::path_type(), &settings::swatch_type(),
        &settings::camera_raw_type(), &settings::constraint_type(), &settings::brush_preset_type(),
        &settings::stored_preset_type(), &settings::tip_info_type(), &settings::style_groups_record,
        &settings::shape_groups_record, &settings::gradient_groups_record,
        &settings::pattern_groups_record, &settings::swatch_groups_record,
        &settings::custom_shapes_record, &settings::preset_library_type()})
    round_trip(
        value, [type](const nlohmann::json &v) { return settings::read_value(*type, v); },
        [type](const nlohmann::json &v) { return settings::write_value(*type, v); });
  (void)settings::deserialize_actions(value);
  (void)settings::parse_alternate_shortcuts(value);
  return 0;
}
