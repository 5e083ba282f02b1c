/*
 * Looks up one preference by section and key, giving JSON null when either is absent.
 */
#include "app/engine_preferences.hpp"

#include "engine/engine.hpp"
#include "settings/preferences.hpp"

#include <nlohmann/json.hpp>

namespace app {

const nlohmann::json &preference_value(const engine::Engine &engine, std::string_view section,
                                       std::string_view key) {
  static const nlohmann::json defaults = settings::default_preferences();
  static const nlohmann::json missing;
  const nlohmann::json &installed = engine.preference_record.json();
  // The defaults replace the record as a whole; a key missing from an installed record isn't
  // filled in from them.
  const nlohmann::json &record = installed.is_object() ? installed : defaults;
  const auto part = record.find(section);
  if (part == record.end() || !part->is_object())
    return missing;
  const auto value = part->find(key);
  return value == part->end() ? missing : *value;
}

} // namespace app
