// Fuzzes the preferences, colour settings and shortcut readers with arbitrary text: a record
// that reads writes out and reads back to the same record (or, holding a non-finite float, no
// longer reads); a shortcut text that parses has a canonical text.

#include "settings/color_settings.hpp"
#include "settings/preferences.hpp"
#include "settings/shortcut_text.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

template <class Read, class Write>
void round_trip(const nlohmann::json &value, Read read, Write write) {
  auto record = read(value);
  if (!record)
    return;
  auto again = read(write(*record));
  if (again && *again != *record)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  if (const auto canonical = settings::parse_shortcut(text))
    if (canonical->empty())
      __builtin_trap();
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded())
    return 0;
  round_trip(value, settings::deserialize_preferences_ref, settings::serialize_preferences);
  round_trip(value, settings::deserialize_color_settings, settings::serialize_color_settings);
  (void)settings::parse_alternate_shortcuts(value);
  return 0;
}
