// Fuzzes the readers of JSON text (stored brush presets, tip sizes, brush settings, stored tiles
// and tile data) with arbitrary text: a text that reads parses as JSON, and where the value
// reader takes the parsed text too it gives the same record; stored presets written as text
// read back the same (unless a float became infinite when narrowed, which no longer reads).

#include "settings/brush_presets.hpp"
#include "settings/brush_records.hpp"
#include "settings/brush_settings.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/record_reader.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void agrees_with_value_reader(const settings::Type &type, std::string_view text) {
  const auto from_text = settings::read_json_text(type, text);
  if (!from_text)
    return;
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded())
    __builtin_trap();
  // Text also takes a struct variant's content as an array, which a value refuses.
  const auto from_value = settings::read_value(type, parsed);
  if (from_value && *from_value != *from_text)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  agrees_with_value_reader(settings::stored_preset_list_type(), text);
  agrees_with_value_reader(settings::brush_settings_record, text);
  agrees_with_value_reader(settings::stored_tile_record, text);
  if (const auto presets = settings::deserialize_stored_presets_stream(text)) {
    std::string written = "[";
    settings::write_stored_brush_presets(written, *presets);
    written += "]";
    const auto again = settings::deserialize_stored_presets_stream(written);
    if (again && *again != *presets)
      __builtin_trap();
  }
  (void)settings::deserialize_tip_infos_stream(text);
  (void)settings::deserialize_data_in_stream(text);
  return 0;
}
