// Fuzzes the engine's readers of outside settings text: a stored preferences document
// (`load_preferences_json`) and a `.kys` file as "importKys" takes it (as it stands and wrapped
// in the file's root element). A document that loads saves and loads again to the same
// preferences with nothing dropped. An import that succeeds assigns only shortcuts that parse,
// and its assignments written as a `.kys` file read back entry for entry.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"
#include "engine/preferences.hpp"

// The import mapping and the `.kys` writer are the engine's own; only this target and the
// engine's tests reach them apart from the command.
#include "../src/prefs_cmds/kys_import.hpp"
#include "../src/prefs_cmds/shortcut_exports.hpp"

#include "settings/kys_file.hpp"
#include "settings/shortcut_text.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

void load_preferences(std::string_view text) {
  engine::Engine first = engine::engine_new(engine::command_catalogue());
  const auto loaded = engine::load_preferences_json(first, text);
  if (!loaded) {
    if (!loaded.error().starts_with("preferences: "))
      __builtin_trap();
    return;
  }
  const std::string saved = engine::preferences_dialog_json(first).dump();
  engine::Engine second = engine::engine_new(engine::command_catalogue());
  const auto again = engine::load_preferences_json(second, saved);
  if (!again || !again->empty())
    __builtin_trap();
  if (engine::preferences_json(first) != engine::preferences_json(second))
    __builtin_trap();
}

void import_kys(const std::string &text) {
  const auto imported = engine::prefs::import_kys(json(text), json(), json());
  if (!imported)
    return;
  std::vector<engine::prefs::KysEntry> entries;
  std::size_t written = 0;
  for (const auto &[id, value] : imported->set.json().items()) {
    if (value.is_null())
      continue;
    const std::string &shortcut = value.get_ref<const std::string &>();
    if (!settings::parse_shortcut(shortcut))
      __builtin_trap();
    if (engine::prefs::shortcut_to_kys(shortcut))
      ++written;
    entries.push_back({id, id, {shortcut}, id.starts_with("tools.select.")});
  }
  const auto read = settings::parse_kys(engine::prefs::write_kys("fuzz", entries));
  if (!read || read->commands.size() + read->tools.size() != written)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  load_preferences(text);
  import_kys(text);
  import_kys("<photoshop-keyboard-shortcuts>" + text + "</photoshop-keyboard-shortcuts>");
  return 0;
}
