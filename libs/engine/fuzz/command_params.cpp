// Outside JSON reaching the command road: {"id": text, "params": value} documents run through
// the check, the GUI request check and the runner (history, snapshot and selection commands on a
// small document). Every refusal must be an error value; nothing may crash or hang.

#include "engine/commit.hpp"
#include "engine/engine.hpp"
#include "engine/history_commands.hpp"
#include "engine/layer_params.hpp"
#include "engine/run_command.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

using nlohmann::json;

engine::EngineResult<json> paint(engine::Engine &engine, const json &) {
  engine::DocumentEntry *entry = engine::active_entry(engine);
  if (!entry)
    return std::unexpected(engine::EngineError::no_document());
  doc::Document next = *entry->state;
  if (!next.layers.empty())
    if (auto *raster = std::get_if<doc::RasterContent>(&next.layers.back().content))
      raster::fill_rect(raster->surface, {0, 0, 4, 4}, std::vector<float>{1, 0, 0, 1});
  engine::commit_document_state(engine, std::move(next), "Paint");
  return json(true);
}

std::shared_ptr<const engine::CommandTable> table() {
  static const auto commands = engine::make_command_table({
      {"paint.pencil", "Pencil", {}, "{\"layer\":id?}", {}, paint, {}, true},
      {"layer.hideLayers",
       "Hide",
       {},
       "{\"layer\":id}",
       {},
       [](engine::Engine &, const json &p) -> engine::EngineResult<json> { return p; },
       {},
       true},
      {"history.selectState",
       "Select",
       {},
       "{\"state\":i}",
       engine::check_can_select_state,
       engine::history_select_state,
       {},
       true},
      {"history.deleteState",
       "Delete",
       {},
       "{\"state\":i?}",
       engine::check_can_delete_state,
       engine::history_delete_state,
       {},
       true},
      {"history.newSnapshot",
       "Snap",
       {},
       "{\"name\":str?,\"from\":str?}",
       {},
       engine::history_new_snapshot,
       {},
       true},
      {"history.selectSnapshot",
       "Pick",
       {},
       "{\"snapshot\":u64}",
       {},
       engine::history_select_snapshot,
       {},
       true},
      {"history.renameSnapshot",
       "Rename",
       {},
       "{\"snapshot\":u64,\"name\":str}",
       {},
       engine::history_rename_snapshot,
       {},
       true},
      {"history.newDocument",
       "New",
       {},
       "{\"state\":i?,\"name\":str?}",
       {},
       engine::history_new_document,
       {},
       true},
      {"edit.undo", "Undo", {}, "{}", {}, engine::undo_command, {}, true},
      {"edit.redo", "Redo", {}, "{}", {}, engine::redo_command, {}, true},
  });
  return commands;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const json script = json::parse(data, data + size, nullptr, false);
  if (!script.is_array() || script.size() > 64)
    return 0;
  engine::Engine engine = engine::engine_new(table());
  doc::Document document =
      doc::new_document("Fuzz", 16, 16, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers.push_back(
      doc::new_layer("Layer 1", doc::RasterContent{raster::new_surface(
                                    {color::ColorMode::Rgb, color::SampleFormat::U8, true})}));
  engine::add_document(engine, std::move(document));
  for (const auto &step : script) {
    if (!step.is_object() || !step.contains("id") || !step["id"].is_string())
      continue;
    const std::string id = step["id"].get<std::string>();
    const json params = step.value("params", json());
    (void)engine::check_command(engine, id, params);
    (void)engine::check_gui_command_request(engine, id, params);
    (void)engine::param_layer_by_id_or_name(engine, params);
    (void)engine::run_command(engine, id, params);
    if (engine.documents.size() > 8)
      break;
  }
  return 0;
}
