// Fuzzes importing an exchange document through "edit.presets.exportImportPresets": the input is
// the document's text. An import either succeeds with its three counts or is refused with the
// libraries left exactly as they were.

#include "engine/catalogue.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static engine::Engine engine = engine::engine_new(engine::command_catalogue());
  const engine::PresetState before = *engine.presets;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const auto result = engine::execute_and_wait(engine, "edit.presets.exportImportPresets",
                                               {{"action", "import"}, {"data", text}});
  if (result) {
    if (!(*result)["brushes"].is_number_unsigned() || !(*result)["tools"].is_number_unsigned())
      __builtin_trap();
    *engine.presets = before;
  } else if (!(*engine.presets == before)) {
    __builtin_trap();
  }
  return 0;
}
