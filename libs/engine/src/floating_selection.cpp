/*
 * Settles a floating selection of the active document before a command goes on. The order of the
 * tests matters: a stale float is discarded first, undo then consumes a live one, exempt commands
 * leave it alone, and whatever remains drops it.
 */
#include "engine/floating_selection.hpp"

#include "engine/engine.hpp"

#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace engine {
namespace {

bool keeps_float(std::string_view id) {
  static constexpr std::array<std::string_view, 4> prefixes{"view.", "window.", "help.", "prefs."};
  for (std::string_view prefix : prefixes)
    if (id.starts_with(prefix))
      return true;
  return id == "select.drop" || id == "select.float";
}

} // namespace

EngineResult<std::optional<nlohmann::json>>
settle_floating_selection(Engine &engine, std::string_view id, const DropFloating &drop) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->floating)
    return std::nullopt;
  // A float is live only while the document is at the revision recorded with it and still has a
  // selection.
  const bool stale = entry->revision != entry->floating_revision || !entry->state ||
                     !entry->state->selection.has_value();
  if (stale || id == "history.selectState") {
    entry->floating.reset();
    return std::nullopt;
  }
  if (id == "edit.undo" || id == "edit.stepBackward") {
    entry->floating.reset();
    // The only path that returns a result: undoing takes back the float itself.
    return nlohmann::json{{"floating", "returned"}};
  }
  if (keeps_float(id))
    return std::nullopt;
  if (auto dropped = drop(engine); !dropped)
    return std::unexpected(std::move(dropped.error()));
  return std::nullopt;
}

} // namespace engine
