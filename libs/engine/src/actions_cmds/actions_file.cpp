#include "engine/actions_file.hpp"

#include "engine/action_library.hpp"
#include "engine/presets_startup.hpp"

#include "settings/brush_presets.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <set>

namespace engine {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kFileName = "actions.json";

ordered_json index_list(const std::set<std::uint64_t> &indices) {
  ordered_json out = ordered_json::array();
  for (const std::uint64_t index : indices)
    out.push_back(index);
  return out;
}

// The members in the file's order; the parameters keep the engine's ascending key order.
ordered_json action_object(const Action &action) {
  ordered_json out = ordered_json::object();
  out["name"] = action.name;
  ordered_json steps = ordered_json::array();
  for (const ActionStep &step : action.steps)
    steps.push_back(ordered_json::array({step.id, ordered_json(step.params.json())}));
  out["steps"] = std::move(steps);
  if (!action.disabled.empty())
    out["disabled"] = index_list(action.disabled);
  if (!action.dialogs.empty())
    out["dialogs"] = index_list(action.dialogs);
  if (action.set)
    out["set"] = *action.set;
  if (!action.color.empty())
    out["color"] = action.color;
  return out;
}

// `text` pretty-printed at the top level, moved in by `indent` on every line after the first;
// JSON strings hold no raw line breaks, so every break is one of the layout's.
void append_indented(std::string &out, const std::string &text, std::string_view indent) {
  for (const char c : text) {
    out += c;
    if (c == '\n')
      out += indent;
  }
}

void warn(PresetStore &store, std::string message) { store.warnings.push_back(std::move(message)); }

} // namespace

std::expected<std::string, std::string> actions_file_text(const std::vector<Action> &actions) {
  std::string out = "{";
  settings::PrettyObjectText object{out};
  settings::write_version_field(object);
  out += ",\n  \"actions\": [";
  try {
    for (std::size_t i = 0; i < actions.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      append_indented(out, action_object(actions[i]).dump(2), "    ");
    }
  } catch (const json::exception &error) {
    return std::unexpected(std::string(error.what()));
  }
  out += actions.empty() ? "]" : "\n  ]";
  out += "\n}";
  return out;
}

void save_actions_library(PresetStore &store, const std::vector<Action> &actions,
                          std::uint64_t revision) {
  if (revision == store.saved_actions_revision)
    return;
  if (store.actions_unreadable) {
    // The file on disk holds actions this run never loaded: writing would lose them.
    warn(store,
         fmt::format("Couldn't save actions: {}, could not be read, so it was left unchanged",
                     kFileName));
    store.saved_actions_revision = revision;
    return;
  }
  const auto text = actions_file_text(actions);
  if (!text) {
    warn(store, fmt::format("Couldn't save actions: {}", text.error()));
    store.saved_actions_revision = revision;
    return;
  }
  if (text->size() > kActionsFileLimit) {
    warn(store, fmt::format("actions: the action list is too large to save ({} MB limit)",
                            kActionsFileLimit / 1048576));
    store.saved_actions_revision = revision;
    return;
  }
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(text->data());
  if (auto written = store.backend.write(kFileName, {bytes, text->size()}); !written) {
    // The revision stays behind, so the next command tries again.
    warn(store, fmt::format("Couldn't save actions: {}", written.error()));
    return;
  }
  store.saved_actions_revision = revision;
}

void persist_presets_and_actions(Engine &engine) {
  save_presets_if_changed(engine);
  if (!engine.presets || !engine.presets->brushes.store)
    return;
  save_actions_library(*engine.presets->brushes.store, library_actions(engine),
                       engine.action_play.revision);
}

} // namespace engine
