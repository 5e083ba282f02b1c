/*
 * Moves the active document one step back or forward in its history; undo and redo differ only in
 * the step function and the direction. step() fetches the neighbouring state, settles its name and
 * changed region, and only then replaces the entry's state and selection.
 */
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
  // Cleared even when the history turns out to have no step to give.
  entry->coalesce_key.reset();
  std::optional<TakenState> taken = take(entry->history, entry->state);
  if (!taken)
    return false;
  History &history = entry->history;
  // The current name survives undo and redo. The history is told of the replacement while both
  // pointers are still at hand.
  if (taken->state->name != entry->state->name) {
    auto renamed = std::make_shared<doc::Document>(*taken->state);
    renamed->name = entry->state->name;
    DocState restored = std::move(renamed);
    history_current_replaced(history, taken->state, restored);
    taken->state = std::move(restored);
  }
  // These refer to live members, so they must be used before entry->state is overwritten below.
  const DocState &earlier = undoing ? taken->state : entry->state;
  const DocState &later = undoing ? entry->state : taken->state;
  StepRegion region;
  if (taken->region) {
    region = *taken->region;
  } else {
    // The step's remembered change did not describe these two states: compare them once and
    // remember the result on the step just moved, so stepping back over it is cheap again.
    const ChangedRegion found = region_between(*earlier, *later);
    region = {found.known, found.rect};
    HistoryStep &moved = undoing ? history.redo.back() : history.undo.back();
    moved.change = make_step_change(history, earlier, later, region);
  }
  entry->state = std::move(taken->state);
  restore_selection(*entry, taken->selection);
  ++entry->revision;
  entry->changed_region = ChangedRegion{region.known, region.rect};
  return true;
}

} // namespace

bool undo(Engine &engine) { return step(engine, history_undo_step, true); }
bool redo(Engine &engine) { return step(engine, history_redo_step, false); }

} // namespace engine
