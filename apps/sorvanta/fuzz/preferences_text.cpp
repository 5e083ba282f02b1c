// Fuzzes the reading of preferences.json from arbitrary bytes: a text that reads gives a record
// that the engine's record reader accepts unchanged and that its writer's text reads back to.

#include "app/preferences.hpp"

#include "settings/preferences.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto read = app::load_preferences(std::string(reinterpret_cast<const char *>(data), size));
  if (!read) {
    if (read.error().text.empty())
      __builtin_trap();
    return 0;
  }
  const nlohmann::json record = app::canonical_record(*read);
  const auto engine = settings::deserialize_preferences_ref(record);
  if (!engine || *engine != record)
    __builtin_trap();
  const auto again = app::load_preferences(settings::serialize_preferences(record).dump());
  if (!again || app::canonical_record(*again) != record)
    __builtin_trap();
  return 0;
}
