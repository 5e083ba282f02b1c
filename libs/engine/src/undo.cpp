#include "engine/undo.hpp"

#include "engine/commit.hpp"

#include "doc/document.hpp"

namespace engine {
namespace {

using StepFn = std::optional<TakenState> (*)(History &, DocState);

bool step(Engine &engine, StepFn take, bool undoing) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry || document_busy(engine, entry->state->id))
    return false;
  entry->coalesce_key.reset();
  std::optional<TakenState> taken = take(entry->history, entry->state);
  if (!taken)
    return false;
  if (taken->state->name != entry->state->name) {
    auto renamed = std::make_shared<doc::Document>(*taken->state);
    renamed->name = entry->state->name;
    taken->state = std::move(renamed);
  }
  const doc::Document &earlier = undoing ? *taken->state : *entry->state;
  const doc::Document &later = undoing ? *entry->state : *taken->state;
  const ChangedRegion region = region_between(earlier, later);
  entry->state = std::move(taken->state);
  restore_selection(*entry, taken->selection);
  ++entry->revision;
  entry->changed_region = region;
  return true;
}

} // namespace

bool undo(Engine &engine) { return step(engine, history_undo_step, true); }
bool redo(Engine &engine) { return step(engine, history_redo_step, false); }

} // namespace engine
