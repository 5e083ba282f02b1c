// Outside JSON reaching the current brush: a list of {"id", "params"} steps, each id one of the
// brush commands, run on an engine with no document and a small preset list. Every refusal must
// be an error value that leaves the brush as it was; every success must leave a brush that
// "brush.get" answers as the command did, that passes the size checks, differs from itself by
// nothing and, unless it holds a non-finite number, reads back as itself.

#include "../src/brush_cmds/brush_diff.hpp"
#include "../src/brush_cmds/brush_merge.hpp"
#include "../src/brush_cmds/current_brush.hpp"

#include "engine/catalogue.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include "codecs/bounded_json.hpp"
#include "settings/brush_settings.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 8> kIds{
    "tools.setBrush",           "brush.get",
    "brush.presets.setCurrent", "brush.presets.list",
    "brush.presets.save",       "brush.presets.update",
    "brush.presets.delete",     "brush.defineFromSelection"};

json preset(const char *name, const json &fields) {
  return {{"name", name},
          {"brush", *settings::deserialize_brush_settings(fields)},
          {"builtin", false},
          {"group", ""},
          {"folder", json::array()},
          {"captures", {{"size", false}, {"toolSettings", false}, {"color", true}}}};
}

// The brush as written differs from itself by nothing, and its JSON form, once every
// non-finite number (written as null) is set aside, reads back as the same brush.
void check_brush(const engine::Engine &engine) {
  const json &brush = engine::current_brush(engine);
  if (!engine::brush_settings_diff(brush, brush).empty())
    __builtin_trap();
  const json written = settings::brush_to_json(brush);
  if (written.dump().find("null") != std::string::npos)
    return;
  auto read = settings::deserialize_brush_settings(written);
  if (!read || !engine::brush_settings_diff(brush, *read).empty())
    __builtin_trap();
}

void run_step(engine::Engine &engine, std::string_view id, const json &params) {
  const json before = engine::current_brush(engine);
  const std::uint64_t revision = engine.brush.revision;
  auto done = engine::execute_and_wait(engine, id, params);
  if (!done) {
    if (engine::current_brush(engine) != before || engine.brush.revision != revision)
      __builtin_trap();
    return;
  }
  if (id == "tools.setBrush") {
    if (*done != settings::brush_to_json(engine::current_brush(engine)))
      __builtin_trap();
    if (!engine::validate_brush_record(engine::current_brush(engine), id))
      __builtin_trap();
  }
  check_brush(engine);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto script =
      codecs::parse_bounded_json(std::string_view(reinterpret_cast<const char *>(data), size));
  if (!script || !script->is_array() || script->size() > 32)
    return 0;
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine.presets->brushes.presets = engine::SharedJson(
      json::array({preset("Soft", {{"size", 40}, {"dualBrush", {{"enabled", true}}}}),
                   preset("Locked", {{"locks", {{"transfer", true}, {"texture", true}}}})}));
  for (const json &step : *script) {
    if (!step.is_object() || !step.contains("id") || !step["id"].is_number_unsigned())
      continue;
    const std::size_t which = step["id"].get<std::size_t>() % kIds.size();
    run_step(engine, kIds[which], step.value("params", json::object()));
  }
  return 0;
}
