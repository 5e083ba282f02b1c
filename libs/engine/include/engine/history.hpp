#pragma once
// A document's history: the states it had before its recent changes (undo steps), the states
// undo stepped back over (redo steps), the name and layer selection of the current state, and
// the tile register that measures what the held states cost.
//
// States are shared, immutable documents: a step holds a reference, never a copy, so a step
// costs only the tiles in which it differs from its neighbours. The current state itself lives
// in the document entry; the history never holds it. States are numbered 0 (oldest held) to n
// (current) with n undo steps; n + k names the k-th redo step, next redo first.
//
// Each step also remembers how its state differs from its neighbour towards the current state
// (the changed region and the tile occurrences one holds beyond the other), found once when the
// step is recorded, so that undo and redo cost only what differs, never the size of the image.
//
// Everything here runs on the thread that owns the engine and never fails.

#include "geom/rect.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

using DocState = std::shared_ptr<const doc::Document>;

struct HistorySelection {
  std::optional<std::uint64_t> active;
  std::vector<std::uint64_t> selected;
  friend bool operator==(const HistorySelection &, const HistorySelection &) = default;
};

// Where two states render differently: a rectangle when known, else the whole document.
struct StepRegion {
  bool known = false;
  geom::IntRect rect{0, 0, 0, 0};
};

// One occurrence of a tile in a state: the identity of its shared buffer and its byte length.
struct TileUse {
  const void *id = nullptr;
  std::uint64_t bytes = 0;
};

// The difference between two neighbouring states, `earlier` and `later`. It describes exactly
// those two states (they never change once shared) and is used only while the states it is
// stepped between are still those very states; anything else falls back to comparing them.
struct StepChange {
  std::weak_ptr<const doc::Document> earlier, later;
  StepRegion region;
  bool tiles_known = false;          // found while a budget was set
  std::vector<TileUse> only_earlier; // occurrences `earlier` holds beyond `later`
  std::vector<TileUse> only_later;
};

struct HistoryStep {
  HistorySelection selection;
  std::string name; // the step that produced this state
  DocState state;
  // Between this state and its neighbour towards the current state: for an undo step the state
  // after it, for a redo step the state before it.
  std::optional<StepChange> change = std::nullopt;
};

struct HistorySnapshot {
  HistorySelection selection;
  std::string name;
  DocState state;
  std::uint64_t id = 0;
};

// Every tile held by the undo and redo states, keyed by the identity of its shared buffer, with
// how many held states contain it and its byte size; each distinct tile counts once in `bytes`.
struct TileRegister {
  struct Entry {
    std::uint64_t holders = 0;
    std::uint64_t bytes = 0;
  };
  std::unordered_map<const void *, Entry> tiles;
  std::uint64_t bytes = 0; // saturating
};

struct History {
  std::optional<TileRegister> tiles; // present only while a budget is set and a trim built it
  std::deque<HistoryStep> undo;      // oldest first
  std::size_t limit = 50;
  std::uint64_t budget_bytes = 0; // 0: no budget
  std::vector<HistoryStep> redo;  // the next one to redo is last
  std::string current_name = "Open";
  HistorySelection current_selection;
};

struct TakenState {
  DocState state;
  HistorySelection selection;
  // The remembered region between the restored state and `current`, when the step's change
  // still describes the two; none means the caller compares them.
  std::optional<StepRegion> region;
};

// Takes the newest undo step; `current` moves onto the redo list. None (and `current` released)
// without an undo step. The step's change moves along with the states it sits between, and the
// tile register follows through it when it can (through a full recount of both states otherwise).
[[nodiscard]] std::optional<TakenState> history_undo_step(History &history, DocState current);
// The mirror: takes the next redo step; `current` moves onto the undo list, with no limit check.
[[nodiscard]] std::optional<TakenState> history_redo_step(History &history, DocState current);
// Empties the redo list and discards the newest undo step; true when one was discarded.
[[nodiscard]] bool history_pop_last_step(History &history);
void history_set_top_selection(History &history, HistorySelection selection);
void history_rename_current(History &history, std::string name);
// The step names of states 0 to n.
std::vector<std::string> history_list(const History &history);
// Releases every undo and redo step and the tile register; the current name and selection stay.
void history_clear(History &history);

// Records a change: `previous` (the state before) becomes the newest undo step under the current
// name and selection, `name` and `selection_after` become current, redo is emptied and the
// oldest steps beyond `limit` are dropped. `change` (from make_step_change) describes `previous`
// against the new current state. Returns the number of undo steps.
std::size_t push_history_step(History &history, std::string name, DocState previous,
                              HistorySelection selection_after,
                              std::optional<StepChange> change = std::nullopt);

// The change from `earlier` to `later` with its region already found; the tile occurrences are
// compared too while the history has a budget.
StepChange make_step_change(const History &history, const DocState &earlier, const DocState &later,
                            StepRegion region);
// The current state was replaced by `now`, which differs from `before` only in records the
// remembered changes do not cover (its name, its slices): the changes next to the current state
// that name `before` name `now` instead.
void history_current_replaced(History &history, const DocState &before, const DocState &now);

// Drops the oldest undo steps while the held states (counted by distinct tiles, together with
// the current state and the snapshots) exceed the budget; the newest undo step always stays.
// Returns how many were dropped.
std::size_t trim_history_to_budget(History &history, const DocState &current,
                                   std::span<const DocState> snapshot_states);

// Registering walks every pixel surface of a state: layer contents (groups at any depth), masks,
// cached renderings, fill caches, video frames, the document's channels, quick mask, patterns
// and selection.
void history_register_state(TileRegister &tiles, const doc::Document &state);
void history_unregister_state(TileRegister &tiles, const doc::Document &state);
// Bytes of the distinct tiles of the given states.
std::uint64_t distinct_tile_bytes(std::span<const DocState> states);

} // namespace engine
