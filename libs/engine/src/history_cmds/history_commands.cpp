/*
 * Implements the history and snapshot commands on the active document, along with the checks that
 * tell whether undo, redo, deleting or selecting a state is possible. States are numbered from 0,
 * the oldest, through n, the current one, where n is the number of undo steps; selecting a state
 * also reaches the redo steps above n. Commands read their JSON parameters through shared helpers,
 * turn a bad value into an error and answer with a small JSON value. Moving through the history
 * shifts states between the two stacks, whereas selecting a snapshot commits its content to the
 * document as an edit.
 */
#include "engine/history_commands.hpp"

#include "engine/commit.hpp"
#include "engine/undo.hpp"

#include "compose/merged.hpp"
#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace engine {
namespace {

using nlohmann::json;

const History *active_history(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  return entry ? &entry->history : nullptr;
}

CheckResult reason(bool ok, const char *text) {
  if (ok)
    return {};
  return std::unexpected(std::string(text));
}

// A key whose value is JSON null counts as absent, as does any key when the parameters are not an
// object.
const json *find_key(const json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() || it->is_null() ? nullptr : &*it;
}

// A JSON number as a state number: integers unchanged, floats rounded half away from zero and
// held to the 64-bit range; none for anything else.
std::optional<std::int64_t> state_number(const json &value) {
  // Unsigned values are tested first because is_number_integer is true for them too, and a value
  // above the signed maximum must be held there rather than converted to a negative number.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer())
    return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (!std::isfinite(v))
      return std::nullopt;
    // Rounding comes before the range checks of the callers: 2.5 becomes 3, -0.4 becomes 0 and is
    // accepted as a state, and -0.5 becomes -1 and is refused.
    const double r = std::round(v);
    // The bound is 2^63, one more than the largest 64-bit signed value, which a double can't hold
    // exactly. Casting a double at or above it would be undefined, hence >= and not >.
    if (r >= 9.2233720368547758e18)
      return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18)
      return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
  }
  return std::nullopt;
}

// Strips one character at a time from the front and then from the back, until a helper answers 0.
// Text made only of white space becomes empty, which the callers treat as no name.
std::string trim_white(std::string_view text) {
  // ASCII white space and the common Unicode spaces (NBSP, U+2000..U+200A, U+2028/9, U+3000 ...).
  const auto space_at_front = [](std::string_view t) -> std::size_t {
    if (t.empty())
      return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
      return 1;
    // Both characters take two bytes in UTF-8.
    if (t.starts_with("\u00a0") || t.starts_with("\u0085"))
      return 2;
    for (std::string_view s :
         {"\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
          "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"})
      if (t.starts_with(s))
        return s.size();
    return 0;
  };
  const auto space_at_back = [](std::string_view t) -> std::size_t {
    if (t.empty())
      return 0;
    const auto c = static_cast<unsigned char>(t.back());
    if (c == ' ' || (c >= '\t' && c <= '\r'))
      return 1;
    // The whole byte sequence is compared, so a last byte that merely looks like the end of a
    // space but belongs to another character is not cut off.
    for (std::string_view s : {"\u00a0", "\u0085", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                               "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
                               "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"})
      if (t.ends_with(s))
        return s.size();
    return 0;
  };
  while (const std::size_t n = space_at_front(text))
    text.remove_prefix(n);
  while (const std::size_t n = space_at_back(text))
    text.remove_suffix(n);
  return std::string(text);
}

bool job_on(const Engine &engine, const DocumentEntry &entry) {
  return document_busy(engine, entry.state->id);
}

// Every layer of the copy gets a fresh id; slices and comp states follow their layers.
void renumber_layer_ids(doc::Document &document) {
  // The old and new ids are gathered for the whole tree before any reference is rewritten, since a
  // slice or comp state can name a layer at any depth.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> renamed;
  // A std::function rather than a plain lambda, because it has to call itself for the children of
  // a layer.
  const std::function<void(doc::Layer &)> renumber = [&](doc::Layer &layer) {
    const std::uint64_t old_id = layer.id;
    layer.id = doc::next_id();
    layer.psd_id.reset();
    renamed.emplace_back(old_id, layer.id);
    if (auto *children = doc::children_of(layer))
      for (auto &child : *children)
        renumber(child);
  };
  for (auto &layer : document.layers)
    renumber(layer);
  // An id that matches no layer of the copy is returned unchanged.
  const auto follow = [&](std::uint64_t id) {
    for (const auto &[from, to] : renamed)
      if (from == id)
        return to;
    return id;
  };
  for (auto &slice : document.slices.list)
    if (slice.layer)
      slice.layer = follow(*slice.layer);
  for (auto &comp : document.layer_comps)
    for (auto &state : comp.states)
      state.id = follow(state.id);
}

// Looks at the root list only, whose last entry is taken as the top: if that is a group, the
// group's id is returned and not a child's. Empty when there are no layers.
std::optional<std::uint64_t> topmost(const doc::Document &document) {
  return document.layers.empty() ? std::nullopt : std::optional(document.layers.back().id);
}

// The mode of a merged copy: Bitmap and Duotone merge into Grayscale, Indexed and Multichannel
// into RGB.
color::ColorMode merged_layers_mode(color::ColorMode mode) noexcept {
  switch (mode) {
  case color::ColorMode::Bitmap:
  case color::ColorMode::Duotone:
    return color::ColorMode::Grayscale;
  case color::ColorMode::Indexed:
  case color::ColorMode::Multichannel:
    return color::ColorMode::Rgb;
  default:
    return mode;
  }
}

} // namespace

CheckResult check_can_undo(const Engine &engine) {
  const History *h = active_history(engine);
  return reason(h && !h->undo.empty(), "nothing to undo");
}
CheckResult check_can_redo(const Engine &engine) {
  const History *h = active_history(engine);
  return reason(h && !h->redo.empty(), "nothing to redo");
}
CheckResult check_can_delete_state(const Engine &engine) {
  const History *h = active_history(engine);
  return reason(h && !h->undo.empty(), "the oldest state can't be deleted");
}
// Unlike the other checks, this one tells a missing document apart from a history with a single
// state. Redo steps count too, because they can be selected.
CheckResult check_can_select_state(const Engine &engine) {
  const History *h = active_history(engine);
  if (!h)
    return std::unexpected(std::string("no document open"));
  return reason(!h->undo.empty() || !h->redo.empty(), "the history holds only one state");
}

EngineError selectstate_params_error(std::string message) {
  return invalid_params_error("history.selectState", std::move(message));
}

EngineError no_snapshot_error(std::string_view id, std::uint64_t snapshot) {
  return invalid_params_error(std::string(id), fmt::format("no snapshot {}", snapshot));
}

// Returns the requested state and n, the number of the current state, which is also the default
// when `state` is absent. Redo states are out of range here: with three undo steps 0 to 3 are
// valid, and 4 is refused even if a redo step exists. Success implies that a document is active,
// which history_new_document relies on.
EngineResult<std::pair<std::int64_t, std::int64_t>>
history_state_param(const Engine &engine, std::string_view id, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto n = static_cast<std::int64_t>(entry->history.undo.size());
  const json *value = find_key(params, "state");
  if (!value)
    return std::pair{n, n};
  const auto state = state_number(*value);
  if (!state)
    return std::unexpected(invalid_params_error(std::string(id), "`state` must be a number"));
  if (*state < 0 || *state > n)
    return std::unexpected(invalid_params_error(
        std::string(id), fmt::format("`state` = {} is not a state (0..={})", *state, n)));
  return std::pair{*state, n};
}

// Has three outcomes: an absent name gives an empty optional, a usable one comes back trimmed, and
// a blank or non-string one is an error. Callers decide whether absence is allowed.
EngineResult<std::optional<std::string>> history_name_param(std::string_view id,
                                                            const json &params) {
  const json *value = find_key(params, "name");
  if (!value)
    return std::optional<std::string>();
  if (value->is_string()) {
    std::string trimmed = trim_white(value->get_ref<const std::string &>());
    if (!trimmed.empty())
      return std::optional(std::move(trimmed));
  }
  return std::unexpected(
      invalid_params_error(std::string(id), "`name` must be a non-empty string"));
}

// Turns a snapshot id into its position in the list, which holds only until the list changes. Ids
// are matched exactly, so floats are refused here, not rounded as state numbers are.
EngineResult<std::size_t> snapshot_param(const Engine &engine, std::string_view id,
                                         const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto it = params.is_object() ? params.find("snapshot") : params.end();
  std::optional<std::uint64_t> snapshot;
  if (it != params.end() && it->is_number_unsigned())
    snapshot = it->get<std::uint64_t>();
  else if (it != params.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
    snapshot = static_cast<std::uint64_t>(it->get<std::int64_t>());
  if (!snapshot)
    return std::unexpected(
        invalid_params_error(std::string(id), "`snapshot` must be a snapshot id"));
  for (std::size_t i = 0; i < entry->snapshots.size(); ++i)
    if (entry->snapshots[i].id == *snapshot)
      return i;
  return std::unexpected(no_snapshot_error(id, *snapshot));
}

EngineResult<json> undo_command(Engine &engine, const json &) { return json(undo(engine)); }
EngineResult<json> redo_command(Engine &engine, const json &) { return json(redo(engine)); }

// After a single undo the redo stack is filled, so the next call redoes, and further calls swap
// between the same two states. After two undos the first two calls both redo before the swapping
// starts.
EngineResult<json> toggle_last_state(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  return json(entry->history.redo.empty() ? undo(engine) : redo(engine));
}

// Deletes the chosen state and everything after it by undoing to the state before it and then
// discarding the redo stack, which includes redo steps that existed earlier.
EngineResult<json> history_delete_state(Engine &engine, const json &params) {
  constexpr std::string_view id = "history.deleteState";
  const auto param = history_state_param(engine, id, params);
  if (!param)
    return std::unexpected(param.error());
  const auto [state, n] = *param;
  if (state == 0)
    return std::unexpected(
        invalid_params_error(std::string(id), "the oldest state can't be deleted"));
  // With n = 5 and state 3, three undos make state 2 current, and states 3, 4 and 5 end up on the
  // redo stack.
  for (std::int64_t i = 0; i < n - state + 1; ++i)
    if (!undo(engine))
      return std::unexpected(EngineError::message("the history can't step back right now"));
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  History &history = entry->history;
  // The register has to release these states before the steps are cleared, or their tiles would go
  // on counting against the budget.
  if (history.tiles)
    for (const auto &step : history.redo)
      history_unregister_state(*history.tiles, *step.state);
  history.redo.clear();
  const auto names = history_list(history);
  return json{{"states", names.size()}, {"current", names.back()}};
}

EngineResult<json> history_new_document(Engine &engine, const json &params) {
  const auto param = history_state_param(engine, "history.newDocument", params);
  if (!param)
    return std::unexpected(param.error());
  const auto [state, n] = *param;
  const DocumentEntry &entry = *active_entry(engine);
  // The current state is not on the undo stack, so number n has to be read from the entry itself;
  // lower numbers index the stack directly.
  const doc::Document &source =
      state == n ? *entry.state : *entry.history.undo[static_cast<std::size_t>(state)].state;
  const std::string step_name = history_list(entry.history)[static_cast<std::size_t>(state)];

  // `source` and `entry` refer into the engine, so the copy and the names are taken before
  // add_document changes its documents.
  doc::Document copy = source;
  std::uint64_t id = doc::next_id();
  std::string name;
  const json *given = find_key(params, "name");
  // The first usable name wins: the given one, then the name of the history state, then the
  // document name with a suffix. Trimming serves only as a test, so a given name keeps its outer
  // spaces, and a value that is not a string is passed over without an error.
  if (given && given->is_string() && !trim_white(given->get_ref<const std::string &>()).empty())
    name = given->get<std::string>();
  else if (!trim_white(step_name).empty())
    name = step_name;
  else
    name = source.name + " copy";
  copy.name = name;
  renumber_layer_ids(copy);
  // Draws new ids until one is found that no open document uses.
  const auto taken = [&](std::uint64_t candidate) {
    for (const auto &open : engine.documents)
      if (open.state->id == candidate)
        return true;
    return false;
  };
  while (taken(id))
    id = doc::next_id();
  copy.id = id;
  const std::size_t index = add_document(engine, std::move(copy));
  return json{{"document", index}, {"name", name}};
}

// Keeps everything of the document except its layers, which are replaced by the one given. That
// layer keeps its id, and the selection makes it both the active and the only selected layer.
std::pair<DocState, HistorySelection> single_layer_state(const doc::Document &document,
                                                         const doc::Layer &layer) {
  doc::Document copy = document;
  copy.layers = {layer};
  return {std::make_shared<const doc::Document>(std::move(copy)), {layer.id, {layer.id}}};
}

// Flattens the whole canvas into one new raster layer. The modes that merged_layers_mode maps
// elsewhere are converted for this layer's pixels.
std::pair<DocState, HistorySelection> merged_layers_state(const doc::Document &document) {
  const color::PixelFormat format{merged_layers_mode(document.mode), document.depth, true};
  doc::Layer merged =
      doc::new_layer("Merged Layers", doc::RasterContent{compose::flatten_to_surface(
                                          document, doc::canvas_rect(document), format)});
  return single_layer_state(document, merged);
}

// All parameters are checked before the entry is touched, so a refused call uses up no snapshot
// id. Without `from` the full document is taken, and without `name` the name is built from the new
// id.
EngineResult<json> history_new_snapshot(Engine &engine, const json &params) {
  constexpr std::string_view id = "history.newSnapshot";
  const auto name = history_name_param(id, params);
  if (!name)
    return std::unexpected(name.error());
  std::string from = "fullDocument";
  if (const json *value = find_key(params, "from")) {
    const bool known = value->is_string() && (*value == "fullDocument" ||
                                              *value == "mergedLayers" || *value == "currentLayer");
    if (!known)
      return std::unexpected(invalid_params_error(
          std::string(id),
          "`from` must be \"fullDocument\", \"mergedLayers\" or \"currentLayer\""));
    from = value->get<std::string>();
  }
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());

  HistorySnapshot snapshot;
  if (from == "fullDocument") {
    // The state is shared with the document rather than copied, so its tiles cost nothing extra
    // until the document moves on.
    snapshot.state = entry->state;
    snapshot.selection = entry_selection(*entry);
  } else if (from == "currentLayer") {
    const doc::Layer *layer =
        entry->active_layer ? doc::find_layer_by_id(entry->state->layers, *entry->active_layer)
                            : nullptr;
    if (!layer)
      return std::unexpected(invalid_params_error(std::string(id), "no active layer"));
    std::tie(snapshot.state, snapshot.selection) = single_layer_state(*entry->state, *layer);
  } else {
    std::tie(snapshot.state, snapshot.selection) = merged_layers_state(*entry->state);
  }
  snapshot.id = entry->next_snapshot_id;
  // At the largest value the counter stays where it is instead of wrapping round to 0.
  if (entry->next_snapshot_id < std::numeric_limits<std::uint64_t>::max())
    ++entry->next_snapshot_id;
  snapshot.name = name->value_or(fmt::format("Snapshot {}", snapshot.id));
  // Built before the snapshot is moved into the list, because its name is gone from the local
  // object afterwards.
  const json answer{{"snapshot", snapshot.id}, {"name", snapshot.name}};
  entry->snapshots.push_back(std::move(snapshot));
  return answer;
}

EngineResult<json> history_delete_snapshot(Engine &engine, const json &params) {
  const auto position = snapshot_param(engine, "history.deleteSnapshot", params);
  if (!position)
    return std::unexpected(position.error());
  auto &snapshots = active_entry(engine)->snapshots;
  // The id is read first, since erasing moves the later snapshots down into this position.
  const std::uint64_t snapshot = snapshots[*position].id;
  snapshots.erase(snapshots.begin() + static_cast<std::ptrdiff_t>(*position));
  return json{{"snapshot", snapshot}, {"snapshots", snapshots.size()}};
}

EngineResult<json> history_rename_snapshot(Engine &engine, const json &params) {
  constexpr std::string_view id = "history.renameSnapshot";
  const auto position = snapshot_param(engine, id, params);
  if (!position)
    return std::unexpected(position.error());
  const auto name = history_name_param(id, params);
  if (!name)
    return std::unexpected(name.error());
  // An absent name passes history_name_param, which suits a new snapshot with its default name,
  // but a rename has nothing to fall back on.
  if (!*name)
    return std::unexpected(invalid_params_error(std::string(id), "`name` is required"));
  HistorySnapshot &snapshot = active_entry(engine)->snapshots[*position];
  snapshot.name = **name;
  return json{{"snapshot", snapshot.id}, {"name", snapshot.name}};
}

// Puts the snapshot's content into the open document through a commit named after the snapshot, so
// the snapshot stays in the list and can be chosen again.
EngineResult<json> history_select_snapshot(Engine &engine, const json &params) {
  const auto position = snapshot_param(engine, "history.selectSnapshot", params);
  if (!position)
    return std::unexpected(position.error());
  DocumentEntry *entry = active_entry(engine);
  if (job_on(engine, *entry))
    return std::unexpected(EngineError::message("the document is busy with a background job"));
  // Copied so that the name and selection stay valid whatever the commit does to the entry.
  const HistorySnapshot snapshot = entry->snapshots[*position];

  doc::Document next = *snapshot.state;
  // The content comes from the snapshot, but the document keeps its present id and name, even if
  // it was renamed after the snapshot was taken.
  next.id = entry->state->id;
  next.name = entry->state->name;
  // The remembered active layer is used only if the snapshot's own state contains it; otherwise
  // the topmost layer takes its place, or none if there are no layers.
  std::optional<std::uint64_t> active;
  if (snapshot.selection.active && doc::find_layer_by_id(next.layers, *snapshot.selection.active))
    active = snapshot.selection.active;
  else
    active = topmost(next);
  commit_document_state(engine, std::move(next), snapshot.name, {false, active});

  // Looked up again after the commit, and the remembered selection is restored only if the active
  // layer is the remembered one. Otherwise the selection left by the commit stands.
  entry = active_entry(engine);
  if (entry->active_layer == snapshot.selection.active) {
    entry->selected_layers = snapshot.selection.selected;
    sync_layer_selection(*entry);
  }
  return json{{"snapshot", snapshot.id}, {"name", snapshot.name}};
}

// Moves to any state by repeated undo or redo steps. With three undo and two redo steps the valid
// numbers are 0 to 5: 3 is the current state, and 4 and 5 lie on the redo stack.
EngineResult<json> history_select_state(Engine &engine, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  History &history = entry->history;
  const auto n = static_cast<std::int64_t>(history.undo.size());
  const auto r = static_cast<std::int64_t>(history.redo.size());
  const json *value = find_key(params, "state");
  if (!value)
    return std::unexpected(
        selectstate_params_error("missing `state` (the History entry to return to, 0 = oldest)"));
  const auto target = state_number(*value);
  if (!target)
    return std::unexpected(selectstate_params_error("`state` must be a number"));
  if (*target < 0 || *target > n + r)
    return std::unexpected(selectstate_params_error(
        fmt::format("`state` = {} is not a state (0..={})", *target, n + r)));
  if (job_on(engine, *entry))
    return std::unexpected(EngineError::message(
        "the history can't move while a command is still running on this document"));
  // Choosing the current state returns before anything is modified, so the revision and the
  // coalesce key stay as they were.
  if (*target == n)
    return json{{"state", n}, {"changed", false}};

  entry->coalesce_key.reset();
  // A second handle to the current state: `entry->state` keeps the starting point until the end,
  // where the name and the changed region are still taken from it.
  DocState reached = entry->state;
  HistorySelection selection;
  // From 3 to 1 this undoes twice, with `at` going 3, 2, 1. Each step hands its state on as the
  // current one of the next, and the selection of the last step is the one that remains. The range
  // check above guarantees that a step exists each time, so `step` is used without a test.
  for (std::int64_t at = n; at != *target;) {
    auto step = at > *target ? history_undo_step(history, std::move(reached))
                             : history_redo_step(history, std::move(reached));
    at += at > *target ? -1 : 1;
    reached = std::move(step->state);
    selection = std::move(step->selection);
  }
  // Selecting an older state does not undo a rename. States are shared and constant, so the name
  // is changed on a copy and not in the state itself.
  if (reached->name != entry->state->name) {
    auto renamed = std::make_shared<doc::Document>(*reached);
    renamed->name = entry->state->name;
    reached = std::move(renamed);
  }
  // Must be worked out before `entry->state` is replaced. It compares the two end states directly,
  // so the regions of the single steps in between are not needed.
  const ChangedRegion region = region_between(*entry->state, *reached);
  entry->state = std::move(reached);
  restore_selection(*entry, selection);
  ++entry->revision;
  entry->changed_region = region;
  return json{{"state", *target}, {"changed", true}, {"current", history_list(history).back()}};
}

} // namespace engine
