/*
 * Keeps the undo and redo stacks of document states and accounts for the memory of the tiles those
 * states share. Pushing a step stores the state being left with its own name and selection, while
 * the name and selection of the current state live beside the stacks; undo and redo both swap the
 * current state with the last step of one stack. An optional register counts the holders of each
 * tile across both stacks, so it has to follow every state that joins or leaves them; the current
 * state is not part of it. Trimming builds the register when it is absent and drops old undo steps
 * that go beyond the byte budget.
 */
#include "engine/history.hpp"

#include "state_tiles.hpp"

#include "base/saturating.hpp"
#include "doc/document.hpp"

#include <algorithm>
#include <unordered_set>

namespace engine {
namespace {

// Calls `fn` once per occurrence, not once per distinct tile: a tile shared by two surfaces is
// reported twice with the same address. Empty slots are skipped.
template <class Fn> void for_each_tile(const doc::Document &state, Fn &&fn) {
  for_each_state_surface(state, [&](const raster::Surface &surface) {
    for (const auto &[key, tile] : surface.tiles)
      if (tile)
        fn(static_cast<const void *>(tile.get()), static_cast<std::uint64_t>(tile->size()));
  });
}

// Distinct tiles counted once; add() answers the bytes a state adds.
struct TileSet {
  // A tile is identified by its address, which is only meaningful while the states holding it are
  // alive.
  std::unordered_set<const void *> seen;
  std::uint64_t add(const doc::Document &state) {
    std::uint64_t added = 0;
    for_each_tile(state, [&](const void *id, std::uint64_t bytes) {
      if (seen.insert(id).second)
        added = base::saturating_add(added, bytes);
    });
    return added;
  }
};

// `holders` counts occurrences, while `bytes` grows only with the first one. A 100-byte tile used
// twice in one state ends with two holders and 100 bytes.
void add_tile(TileRegister &tiles, const void *id, std::uint64_t bytes) {
  auto [it, inserted] = tiles.tiles.try_emplace(id, TileRegister::Entry{0, bytes});
  if (inserted)
    tiles.bytes = base::saturating_add(tiles.bytes, bytes);
  ++it->second.holders;
}

// Reverses one add_tile call; the bytes go only when the last holder does. An unknown id is
// ignored.
void remove_tile(TileRegister &tiles, const void *id) {
  const auto it = tiles.tiles.find(id);
  if (it == tiles.tiles.end())
    return;
  if (--it->second.holders == 0) {
    // The total is built with saturating additions and can be smaller than the sum of its entries,
    // so the subtraction is capped to keep it from wrapping below zero.
    tiles.bytes -= std::min(tiles.bytes, it->second.bytes);
    tiles.tiles.erase(it);
  }
}

// Every tile occurrence of a state, ordered by identity (a tile used twice appears twice).
std::vector<TileUse> sorted_tile_uses(const doc::Document &state) {
  std::vector<TileUse> uses;
  for_each_tile(state, [&](const void *id, std::uint64_t bytes) { uses.push_back({id, bytes}); });
  std::sort(uses.begin(), uses.end(),
            [](const TileUse &a, const TileUse &b) { return std::less<>{}(a.id, b.id); });
  return uses;
}

// Both lists must be sorted by id. Repeats count: an id found three times in `a` and once in `b`
// comes out twice, which matches the holder counts of the register.
std::vector<TileUse> uses_beyond(const std::vector<TileUse> &a, const std::vector<TileUse> &b) {
  std::vector<TileUse> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                      [](const TileUse &x, const TileUse &y) { return std::less<>{}(x.id, y.id); });
  return out;
}

std::vector<const raster::Surface *> surfaces_of(const doc::Document &state) {
  std::vector<const raster::Surface *> out;
  for_each_state_surface(state, [&](const raster::Surface &surface) { out.push_back(&surface); });
  return out;
}

// The occurrences of `a` that `b` does not hold at the same key, and the other way round. A tile
// that only moved to another key appears in both lists; applied together they cancel.
void surface_difference(const raster::Surface &a, const raster::Surface &b,
                        std::vector<TileUse> &only_a, std::vector<TileUse> &only_b) {
  const auto use = [](std::vector<TileUse> &out, const raster::TilePtr &tile) {
    if (tile)
      out.push_back({tile.get(), static_cast<std::uint64_t>(tile->size())});
  };
  // The walk below is a merge of two key-ordered maps, so both must be sorted by this same
  // comparison.
  const auto less = a.tiles.key_comp();
  auto ia = a.tiles.begin();
  auto ib = b.tiles.begin();
  while (ia != a.tiles.end() || ib != b.tiles.end()) {
    if (ib == b.tiles.end() || (ia != a.tiles.end() && less(ia->first, ib->first))) {
      use(only_a, (ia++)->second);
    } else if (ia == a.tiles.end() || less(ib->first, ia->first)) {
      use(only_b, (ib++)->second);
    } else {
      // Tiles are compared by pointer, not by content: a rewritten tile with equal pixels still
      // counts as a difference.
      if (ia->second != ib->second) {
        use(only_a, ia->second);
        use(only_b, ib->second);
      }
      ++ia;
      ++ib;
    }
  }
}

// Compares ownership instead of locking the weak pointer, so it also gives an answer when the
// remembered state has expired. An empty `state` matches nothing.
bool same_state(const std::weak_ptr<const doc::Document> &remembered, const DocState &state) {
  return state && !remembered.owner_before(state) && !state.owner_before(remembered);
}

void register_if(History &history, const DocState &state) {
  if (history.tiles && state)
    history_register_state(*history.tiles, *state);
}
void unregister_if(History &history, const DocState &state) {
  if (history.tiles && state)
    history_unregister_state(*history.tiles, *state);
}

} // namespace

// Each call adds a holder for every tile occurrence in the state, so it must be balanced by
// exactly one unregister of a state with the same tiles, made while that state is still alive.
void history_register_state(TileRegister &tiles, const doc::Document &state) {
  for_each_tile(state, [&](const void *id, std::uint64_t bytes) { add_tile(tiles, id, bytes); });
}

void history_unregister_state(TileRegister &tiles, const doc::Document &state) {
  for_each_tile(state, [&](const void *id, std::uint64_t) { remove_tile(tiles, id); });
}

// Describes the step between two neighbouring states, so that exchange_step can update the
// register from the differences alone. Without a budget, or with a state missing, `tiles_known`
// stays false and the lists stay empty, which sends exchange_step to the full walk over both
// states.
StepChange make_step_change(const History &history, const DocState &earlier, const DocState &later,
                            StepRegion region) {
  StepChange change{earlier, later, region, false, {}, {}};
  if (history.budget_bytes == 0 || !earlier || !later)
    return change;
  const std::vector<const raster::Surface *> a = surfaces_of(*earlier);
  const std::vector<const raster::Surface *> b = surfaces_of(*later);
  if (a.size() == b.size()) {
    // The usual edit keeps the surfaces where they were: compare them pairwise, key by key.
    for (std::size_t i = 0; i < a.size(); ++i)
      surface_difference(*a[i], *b[i], change.only_earlier, change.only_later);
  } else {
    // With a different number of surfaces there is no pairing by index, so the tile occurrences of
    // the whole states are compared instead.
    const std::vector<TileUse> ua = sorted_tile_uses(*earlier);
    const std::vector<TileUse> ub = sorted_tile_uses(*later);
    change.only_earlier = uses_beyond(ua, ub);
    change.only_later = uses_beyond(ub, ua);
  }
  change.tiles_known = true;
  return change;
}

// Called when the current state object is swapped for another without a new step. The last undo
// change ends at the current state and the last redo change starts there, so both have to point at
// the new object or exchange_step would no longer recognise them. The tile lists are kept, so
// `now` must hold the same tiles as `before`.
void history_current_replaced(History &history, const DocState &before, const DocState &now) {
  if (!history.undo.empty())
    if (auto &change = history.undo.back().change; change && same_state(change->later, before))
      change->later = now;
  if (!history.redo.empty())
    if (auto &change = history.redo.back().change; change && same_state(change->earlier, before))
      change->earlier = now;
}

// One TileSet serves all the states, so a tile shared by several is charged to the first one only.
std::uint64_t distinct_tile_bytes(std::span<const DocState> states) {
  TileSet set;
  std::uint64_t total = 0;
  for (const auto &state : states)
    if (state)
      total = base::saturating_add(total, set.add(*state));
  return total;
}

namespace {
// Takes the last step of `from`; the current state, name and selection go to the back of `to`,
// with the step's change, which lies between the same two states. `undoing` tells which of the
// two is the earlier one.
template <class From, class To>
std::optional<TakenState> exchange_step(History &history, From &from, To &to, DocState current,
                                        bool undoing) {
  if (from.empty())
    return std::nullopt;
  // With undo steps A, B and current C, an undo takes B out and puts C on the redo stack together
  // with the B–C change. A redo then finds that same change between its current state B and the
  // step C.
  HistoryStep step = std::move(from.back());
  from.pop_back();
  // These are references into `step` and `current`, so everything that reads them has to come
  // before the moves further down.
  const DocState &earlier = undoing ? step.state : current;
  const DocState &later = undoing ? current : step.state;
  const bool described = step.change && same_state(step.change->earlier, earlier) &&
                         same_state(step.change->later, later);
  if (history.tiles) {
    if (described && step.change->tiles_known) {
      // The taken state leaves the register and the current one joins it: only the occurrences
      // in which they differ move. Additions first, so no shared entry is dropped on the way.
      const auto &joining = undoing ? step.change->only_later : step.change->only_earlier;
      const auto &leaving = undoing ? step.change->only_earlier : step.change->only_later;
      for (const TileUse &use : joining)
        add_tile(*history.tiles, use.id, use.bytes);
      for (const TileUse &use : leaving)
        remove_tile(*history.tiles, use.id);
    } else {
      // Without a usable change, the taken state is removed tile by tile and the current one added
      // in full. The result is the same, but both states are walked completely.
      unregister_if(history, step.state);
      register_if(history, current);
    }
  }
  std::optional<StepRegion> region;
  if (described)
    region = step.change->region;
  // The old name and selection must be saved here before the next lines replace them with those of
  // the taken step.
  to.push_back({std::move(history.current_selection), std::move(history.current_name),
                std::move(current), std::move(step.change)});
  history.current_name = std::move(step.name);
  // Copied, not moved, because the returned TakenState carries the selection as well.
  history.current_selection = step.selection;
  return TakenState{std::move(step.state), std::move(step.selection), region};
}
} // namespace

std::optional<TakenState> history_undo_step(History &history, DocState current) {
  return exchange_step(history, history.undo, history.redo, std::move(current), true);
}

std::optional<TakenState> history_redo_step(History &history, DocState current) {
  return exchange_step(history, history.redo, history.undo, std::move(current), false);
}

// Drops the redo steps even when there is no undo step left and the answer is false. The current
// name and selection stay as they are.
bool history_pop_last_step(History &history) {
  for (const auto &step : history.redo)
    unregister_if(history, step.state);
  history.redo.clear();
  if (history.undo.empty())
    return false;
  unregister_if(history, history.undo.back().state);
  history.undo.pop_back();
  return true;
}

void history_set_top_selection(History &history, HistorySelection selection) {
  history.current_selection = std::move(selection);
}

void history_rename_current(History &history, std::string name) {
  history.current_name = std::move(name);
}

// Names run from the oldest state to the current one, so entry i belongs to `undo[i]` and the last
// entry to the current state. Redo steps are not listed.
std::vector<std::string> history_list(const History &history) {
  std::vector<std::string> names;
  names.reserve(history.undo.size() + 1);
  for (const auto &step : history.undo)
    names.push_back(step.name);
  names.push_back(history.current_name);
  return names;
}

// The current name and selection survive; the register is rebuilt by the next trim that needs it.
void history_clear(History &history) {
  history.undo.clear();
  history.redo.clear();
  history.tiles.reset();
}

// `name` and `selection_after` describe the new current state, so the exchange puts the old values
// in the step beside `previous`. The redo steps are discarded, since they no longer follow from
// the current state. Returns the number of undo steps left after the limit is applied.
std::size_t push_history_step(History &history, std::string name, DocState previous,
                              HistorySelection selection_after, std::optional<StepChange> change) {
  if (history.budget_bytes == 0)
    history.tiles.reset();
  else
    register_if(history, previous);
  history.undo.push_back({std::exchange(history.current_selection, std::move(selection_after)),
                          std::exchange(history.current_name, std::move(name)), std::move(previous),
                          std::move(change)});
  for (const auto &step : history.redo)
    unregister_if(history, step.state);
  history.redo.clear();
  while (history.undo.size() > history.limit) {
    unregister_if(history, history.undo.front().state);
    history.undo.pop_front();
  }
  return history.undo.size();
}

// Returns how many of the oldest undo steps were dropped. The newest undo step is kept even if it
// exceeds the budget by itself, so fewer than two steps leave nothing to do.
std::size_t trim_history_to_budget(History &history, const DocState &current,
                                   std::span<const DocState> snapshot_states) {
  if (history.budget_bytes == 0 || history.undo.size() < 2)
    return 0;

  // Only the bytes that snapshots add beyond the current state are counted here; the current
  // state's own tiles are added in the quick check below.
  std::uint64_t snapshot_bytes = 0;
  if (!snapshot_states.empty()) {
    TileSet set;
    if (current)
      set.add(*current);
    for (const auto &state : snapshot_states)
      if (state)
        snapshot_bytes = base::saturating_add(snapshot_bytes, set.add(*state));
  }

  if (!history.tiles) {
    history.tiles.emplace();
    for (const auto &step : history.undo)
      register_if(history, step.state);
    for (const auto &step : history.redo)
      register_if(history, step.state);
  }

  // A quick check with an upper bound, as tiles shared by snapshots and steps may count twice.
  // With a budget of 100 and 30 bytes of snapshots, 70 remain; 50 in the register plus 15 found
  // only in the current state make 65, so nothing is dropped. A bound that is too high only leads
  // to the exact count below.
  const std::uint64_t remaining =
      history.budget_bytes > snapshot_bytes ? history.budget_bytes - snapshot_bytes : 0;
  if (history.tiles->bytes <= remaining) {
    std::uint64_t union_bytes = history.tiles->bytes;
    if (current) {
      std::unordered_set<const void *> extra;
      for_each_tile(*current, [&](const void *id, std::uint64_t bytes) {
        if (!history.tiles->tiles.contains(id) && extra.insert(id).second)
          union_bytes = base::saturating_add(union_bytes, bytes);
      });
    }
    if (union_bytes <= remaining)
      return 0;
  }

  // The exact count charges the current state, the snapshots and the redo steps first, because
  // none of them can be dropped here. Undo steps then follow from newest to oldest, each paying
  // only for tiles not seen before.
  TileSet set;
  std::uint64_t sum = 0;
  if (current)
    sum = base::saturating_add(sum, set.add(*current));
  for (const auto &state : snapshot_states)
    if (state)
      sum = base::saturating_add(sum, set.add(*state));
  for (auto it = history.redo.rbegin(); it != history.redo.rend(); ++it)
    if (it->state)
      sum = base::saturating_add(sum, set.add(*it->state));

  std::size_t kept = 0;
  for (auto it = history.undo.rbegin(); it != history.undo.rend(); ++it) {
    if (it->state)
      sum = base::saturating_add(sum, set.add(*it->state));
    // With a budget of 100 and 60 bytes already charged, a newest step adding 30 is kept at 90;
    // the next one, adding 20, reaches 110 and ends the loop, so it and everything older goes.
    if (sum > history.budget_bytes && kept > 0)
      break;
    ++kept;
  }
  const std::size_t dropped = history.undo.size() - kept;
  for (std::size_t i = 0; i < dropped; ++i) {
    unregister_if(history, history.undo.front().state);
    history.undo.pop_front();
  }
  return dropped;
}

} // namespace engine
