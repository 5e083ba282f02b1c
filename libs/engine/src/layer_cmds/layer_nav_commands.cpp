/*
 * Moves the layer selection by panel rows and opens or closes groups. A step flattens the layer
 * tree into the visible rows, finds the row of the active layer, picks a neighbour or an end, and
 * then replaces or extends the selection. Group expansion reads the current flags to decide on a
 * toggle, edits a copy of the document and swaps it in without commit_document_state. Both halves
 * depend on the expanded flag, since a collapsed group hides its children from the rows being
 * stepped through.
 */
#include "layer_cmds/layer_nav_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

// Lists are stored bottom first, so the reverse walk gives the panel's order, with a group ahead
// of its children. For layers 1, group 2 holding 3 and 4, and 5, the rows are 5, 2, 4, 3, 1 when
// the group is expanded and 5, 2, 1 when it is collapsed.
void collect_rows(std::span<const doc::Layer> layers, bool all, std::vector<std::uint64_t> &rows) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    rows.push_back(it->id);
    const auto *group = std::get_if<doc::GroupContent>(&it->content);
    if (group && (all || group->expanded))
      collect_rows(group->children, all, rows);
  }
}

// The row the active layer stands on: its own, else that of the outermost collapsed group
// around it.
std::optional<std::size_t> current_row(const doc::Document &document,
                                       std::optional<std::uint64_t> active,
                                       const std::vector<std::uint64_t> &rows) {
  doc::IndexPath path;
  if (!active || !doc::layer_index_path(document.layers, *active, path))
    return std::nullopt;
  // Tries the layer itself, then its ancestors from the inside out. Groups inside a collapsed
  // group have no row either, so the first match is the outermost collapsed one. If 4 sits in
  // collapsed group 2, the full path finds nothing and the shorter one finds the row of 2.
  for (std::size_t length = path.size(); length > 0; --length) {
    const doc::Layer *layer = doc::layer_at_path(document.layers, std::span(path.data(), length));
    const auto row = std::find(rows.begin(), rows.end(), layer->id);
    if (row != rows.end())
      return static_cast<std::size_t>(row - rows.begin());
  }
  return std::nullopt;
}

// Row 0 is the top, so Above subtracts and Below adds, and both stop at the ends instead of
// wrapping. With last = 4, Below from row 4 stays at 4. Without a current row Above goes to the
// top and Below to the bottom. The caller must have at least one row.
std::size_t next_row(LayerStep step, std::optional<std::size_t> current, std::size_t last) {
  switch (step) {
  case LayerStep::Above:
    return current && *current > 0 ? *current - 1 : 0;
  case LayerStep::Below:
    return current ? std::min(*current + 1, last) : last;
  case LayerStep::Top:
    return 0;
  default:
    return last;
  }
}

} // namespace

std::vector<std::uint64_t> layer_panel_rows(std::span<const doc::Layer> layers) {
  return panel_order_ids(layers, false);
}

std::vector<std::uint64_t> panel_order_ids(std::span<const doc::Layer> layers, bool all) {
  std::vector<std::uint64_t> rows;
  collect_rows(layers, all, rows);
  return rows;
}

EngineResult<void> select_layers_with_mode(Engine &engine, std::vector<std::uint64_t> ids,
                                           std::uint64_t active) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // The active id is appended for the check only, so one loop verifies it along with the list; it
  // is popped afterwards and added back if the list lacks it. An unknown id is refused before the
  // selection changes.
  ids.push_back(active);
  for (const std::uint64_t id : ids)
    if (!doc::find_layer_by_id(entry->state->layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  ids.pop_back();
  if (std::find(ids.begin(), ids.end(), active) == ids.end())
    ids.push_back(active);
  set_selected_layers(engine, std::move(ids), active);
  return {};
}

EngineResult<json> step_layer_selection(Engine &engine, LayerStep step, bool add) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::vector<std::uint64_t> rows = layer_panel_rows(entry->state->layers);
  if (rows.empty())
    return std::unexpected(EngineError::message("the document has no layers"));
  const auto current = current_row(*entry->state, entry->active_layer, rows);
  // The empty case has returned above, so rows.size() - 1 cannot wrap around.
  const std::uint64_t chosen = rows[next_row(step, current, rows.size() - 1)];
  if (!add) {
    // Without add the chosen row becomes the whole selection. With add it joins the selected ids
    // and becomes active; a row already selected is not listed twice by this step.
    if (auto selected = select_layer(engine, chosen); !selected)
      return std::unexpected(selected.error());
  } else if (auto selected = select_layers_with_mode(engine, selected_layer_ids(*entry), chosen);
             !selected) {
    return std::unexpected(selected.error());
  }
  // The entry is fetched again so that the reply shows the selection after the change.
  return json{{"layer", chosen}, {"selected", selected_layer_ids(*active_entry(engine))}};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

constexpr const char *expand_id = "layer.setExpanded";

// Absent or null: nothing (toggle, or one layer); else a boolean.
EngineResult<std::optional<bool>> optional_flag(const json &params, const char *key) {
  const auto it = params.find(key);
  if (it == params.end() || it->is_null())
    return std::nullopt;
  if (!it->is_boolean())
    return std::unexpected(
        invalid_params_error(expand_id, fmt::format("`{}` must be true or false", key)));
  return it->get<bool>();
}

EngineResult<std::optional<std::uint64_t>> optional_layer(const json &params) {
  const auto it = params.find("layer");
  if (it == params.end() || it->is_null())
    return std::nullopt;
  // nlohmann keeps signed and unsigned integers apart, so an id built from a signed int is
  // accepted when it is not negative. A fraction such as 5.0 is refused.
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return it->get<std::uint64_t>();
  return std::unexpected(invalid_params_error(expand_id, "`layer` must be a layer id"));
}

// Returns whether the group is expanded, and fails for an unknown id or a layer that is not a
// group. set_group_expanded relies on this check before it uses std::get on the content.
EngineResult<bool> group_state(const doc::Document &document, std::uint64_t id) {
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  const auto *group = std::get_if<doc::GroupContent>(&layer->content);
  if (!group)
    return std::unexpected(
        invalid_params_error(expand_id, fmt::format("layer {} is not a group", id)));
  return group->expanded;
}

// Looks inside collapsed groups too, so an open group within a closed one counts as expanded.
bool any_expanded(std::span<const doc::Layer> layers) {
  return std::any_of(layers.begin(), layers.end(), [](const doc::Layer &layer) {
    const auto *group = std::get_if<doc::GroupContent>(&layer.content);
    return group && (group->expanded || any_expanded(group->children));
  });
}

// Counts the groups at every depth, including those that already had the wanted state.
std::size_t set_every_group(std::vector<doc::Layer> &layers, bool expanded) {
  std::size_t count = 0;
  for (doc::Layer &layer : layers)
    if (auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
      group->expanded = expanded;
      count += 1 + set_every_group(group->children, expanded);
    }
  return count;
}

} // namespace

EngineResult<json> select_above(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Above, false);
}
EngineResult<json> select_below(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Below, false);
}
EngineResult<json> select_top(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Top, false);
}
EngineResult<json> select_bottom(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Bottom, false);
}
EngineResult<json> add_above_to_selection(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Above, true);
}
EngineResult<json> add_below_to_selection(Engine &engine, const json &) {
  return step_layer_selection(engine, LayerStep::Below, true);
}

// With "all" the new state goes to every group, otherwise to the given or active layer, which must
// be a group. Without "expanded" the call toggles. Parameters that are not an object count as
// empty and so toggle the active group.
EngineResult<json> set_group_expanded(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto wanted = optional_flag(params, "expanded");
  if (!wanted)
    return std::unexpected(wanted.error());
  const auto all = optional_flag(params, "all");
  if (!all)
    return std::unexpected(all.error());
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto layer = optional_layer(params);
  if (!layer)
    return std::unexpected(layer.error());
  const bool every = all->value_or(false);
  std::optional<std::uint64_t> id = *layer;
  // The active layer is needed only for a single group; with "all" and no layer it is ignored, so
  // it need not be a group.
  if (!id && !every) {
    if (!entry->active_layer)
      return std::unexpected(invalid_params_error(expand_id, "no layer given and no active layer"));
    id = entry->active_layer;
  }
  bool reference = false;
  if (id) {
    const auto state = group_state(*entry->state, *id);
    if (!state)
      return std::unexpected(state.error());
    reference = *state;
  } else {
    reference = any_expanded(entry->state->layers);
  }
  // An explicit value wins over the toggle. With "all", a named layer decides the direction for
  // every group; without one, a single open group makes the toggle close them all, and only when
  // none is open does it open them.
  const bool expanded = wanted->value_or(!reference);
  // The flag lives in the document but is no undo step: the state is replaced in place, and a
  // history step holding the old state keeps it.
  doc::Document next = *entry->state;
  std::size_t groups = 1;
  if (every)
    groups = set_every_group(next.layers, expanded);
  else
    std::get<doc::GroupContent>(doc::layer_by_index_path(next, *id)->content).expanded = expanded;
  // The state is shared and const, so a changed document is put in its place and other holders of
  // the old pointer keep what they had.
  entry->state = std::make_shared<const doc::Document>(std::move(next));
  return json{{"expanded", expanded}, {"groups", groups}};
}

} // namespace engine::layer_cmds
