/*
 * Turns requests by id, name, mode, search text or link group into a list of layer ids and makes
 * that list the document's selection. Apart from the plain "replace" mode, which goes through
 * select_layer, changes end in replace_layer_selection, which checks the ids and then writes the
 * selected list, the active layer and the range anchor together. A "layer.select" call first
 * resolves its target, then applies the mode, then answers with the selection as it stands
 * afterwards. The other commands build their list from the flattened tree and keep the active
 * layer if it is still in that list.
 */
#include "layer_cmds/layer_select_commands.hpp"

#include "layer_cmds/layer_nav_commands.hpp"
#include "layer_cmds/layer_props_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "base/ascii.hpp"
#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace engine {

// All checks come before the first write, so an unknown id leaves the old selection untouched.
EngineResult<void> replace_layer_selection(Engine &engine, std::vector<std::uint64_t> ids,
                                           std::optional<std::uint64_t> active,
                                           std::optional<std::uint64_t> anchor) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  for (const std::uint64_t id : ids)
    if (!doc::find_layer_by_id(entry->state->layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  if (active && !doc::find_layer_by_id(entry->state->layers, *active))
    return std::unexpected(EngineError::no_such_layer(*active));
  // An empty list without an active layer stays empty, which is how everything is deselected.
  if (!active && !ids.empty())
    active = ids.back();
  // Keeps the rule that the active layer is part of the selection: ids {3, 5} with active 8 become
  // {3, 5, 8}.
  if (active && std::find(ids.begin(), ids.end(), *active) == ids.end())
    ids.push_back(*active);
  entry->selected_layers = std::move(ids);
  entry->active_layer = active;
  entry->anchor_layer = anchor ? anchor : active;
  sync_layer_selection(*entry);
  revalidate_targets(*entry);
  // Has to be read before the revision moves. A document at revision 7 with clean revision 7 goes
  // to 8 and 8 and still counts as saved; one at 7 with clean revision 5 goes to 8 and 5 and still
  // counts as changed.
  const bool clean = entry->clean_revision == entry->revision;
  ++entry->revision;
  if (clean)
    entry->clean_revision = entry->revision;
  entry->changed_region = {true, {0, 0, 0, 0}};
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

constexpr const char *select_id = "layer.select";

EngineError select_error(std::string message) {
  return invalid_params_error(select_id, std::move(message));
}

// Reads the selection back from the entry, so the answer also covers modes that changed nothing.
// The entry is dereferenced unchecked; the caller must have made sure a document is open.
json selected_answer(const Engine &engine) {
  return json{{"selected", selected_layer_ids(*active_entry(engine))}};
}

// Needs `name` to be present, because operator[] on a const json object has no defined result for
// an absent key; select_target tests for it first. Names must match exactly, including case,
// unlike in find_layers.
EngineResult<std::uint64_t> by_name(const Engine &engine, const json &params) {
  if (params.contains("layer"))
    return std::unexpected(select_error("use either `layer` or `name`, not both"));
  const json &name = params["name"];
  if (!name.is_string())
    return std::unexpected(select_error("`name` must be a string"));
  const auto occurrence = params.find("occurrence");
  const bool given = occurrence != params.end();
  // A non-negative integer may be stored in json as signed or unsigned depending on how the value
  // was built, so both forms are accepted and just the signed one needs the test against zero.
  if (given && !(occurrence->is_number_unsigned() ||
                 (occurrence->is_number_integer() && occurrence->get<std::int64_t>() >= 0)))
    return std::unexpected(select_error("`occurrence` must be a non-negative integer"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::string &text = name.get_ref<const std::string &>();
  std::vector<std::uint64_t> candidates;
  for (const auto &flat : doc::flatten_layers(*entry->state))
    if (flat.layer->name == text)
      candidates.push_back(flat.layer->id);
  // Duplicate names are refused rather than resolved to the first match, so the caller has to
  // choose one.
  if (!given && candidates.size() > 1)
    return std::unexpected(
        select_error(fmt::format("multiple layers named `{}`; specify `occurrence`", text)));
  // Occurrences count from zero in flattening order: with three layers of the same name, 2 picks
  // the third and 3 fails. Without a match the index is 0 and the size 0, so the same test reports
  // the unknown name.
  const std::uint64_t index = given ? occurrence->get<std::uint64_t>() : 0;
  if (index >= candidates.size())
    return std::unexpected(
        select_error(fmt::format("no layer named `{}` at occurrence {}", text, index)));
  return candidates[index];
}

EngineResult<std::uint64_t> select_target(const Engine &engine, const json &params) {
  if (params.contains("name"))
    return by_name(engine, params);
  if (params.contains("occurrence"))
    return std::unexpected(select_error("`occurrence` requires `name`"));
  const auto layer = param_layer_by_id_or_name(engine, params);
  if (!layer)
    return std::unexpected(layer.error());
  // The outer result carries a lookup error, the inner optional tells whether a layer was given at
  // all; both must be tested before the double dereference below.
  if (!*layer)
    return std::unexpected(select_error("needs `layer` or `name`"));
  return **layer;
}

// The target leaves the selection; the last remaining layer becomes active when it was.
EngineResult<void> drop_from_selection(Engine &engine, std::vector<std::uint64_t> selected,
                                       std::uint64_t target) {
  const DocumentEntry *entry = active_entry(engine);
  std::erase(selected, target);
  std::optional<std::uint64_t> active = entry->active_layer;
  // back() needs a layer left after the erase; apply_mode guarantees it by not coming here when
  // the target is the sole selected layer. Dropping active 9 from {2, 5, 9} makes 5 active, and
  // the anchor follows.
  if (active == target)
    active = selected.back();
  return replace_layer_selection(engine, std::move(selected), active, active);
}

// The panel's rows with collapsed groups opened: every layer, top first, a group before its
// children.
std::vector<std::uint64_t> every_row(std::span<const doc::Layer> layers) {
  std::vector<std::uint64_t> rows;
  // Siblings are walked backwards because the list holds the bottom layer first.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    rows.push_back(it->id);
    if (const auto *children = doc::children_of(*it)) {
      const auto inner = every_row(*children);
      rows.insert(rows.end(), inner.begin(), inner.end());
    }
  }
  return rows;
}

// Starts from the anchor if that layer still exists, else from the active layer, else from the
// target itself, which then gives a range of one row.
EngineResult<void> select_range(Engine &engine, std::uint64_t target) {
  const DocumentEntry *entry = active_entry(engine);
  const doc::Document &document = *entry->state;
  std::uint64_t start = target;
  if (entry->anchor_layer && doc::find_layer_by_id(document.layers, *entry->anchor_layer))
    start = *entry->anchor_layer;
  else if (entry->active_layer)
    start = *entry->active_layer;
  std::vector<std::uint64_t> rows = layer_panel_rows(document.layers);
  // Captures `rows` by reference, so after the list is swapped below it searches the new one. An
  // id that is not listed yields 0, which is why `shown` exists as a separate test.
  const auto position = [&](std::uint64_t id) {
    const auto it = std::find(rows.begin(), rows.end(), id);
    return it == rows.end() ? std::size_t{0} : static_cast<std::size_t>(it - rows.begin());
  };
  const auto shown = [&](std::uint64_t id) {
    return std::find(rows.begin(), rows.end(), id) != rows.end();
  };
  // An end hidden in a collapsed group has no panel row, so both ends are looked up in the fully
  // opened list instead. The range can then include layers inside collapsed groups.
  if (!shown(start) || !shown(target))
    rows = every_row(document.layers);
  const std::size_t a = position(start), b = position(target);
  // Works in either direction and includes both ends: positions 4 and 1 give the half-open run 1
  // to 5, four rows.
  std::vector<std::uint64_t> run(rows.begin() + static_cast<std::ptrdiff_t>(std::min(a, b)),
                                 rows.begin() + static_cast<std::ptrdiff_t>(std::max(a, b) + 1));
  // The start stays the anchor while the target becomes active, so another range click extends or
  // shrinks the run from the same place.
  return replace_layer_selection(engine, std::move(run), target, start);
}

EngineResult<void> apply_mode(Engine &engine, const std::string &mode, std::uint64_t target) {
  const DocumentEntry *entry = active_entry(engine);
  std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
  const bool is_selected = std::find(selected.begin(), selected.end(), target) != selected.end();
  if (mode == "replace")
    return select_layer(engine, target);
  // Adding a layer that is already selected does not list it twice, but still makes it the active
  // layer and the anchor.
  if (mode == "add" || (mode == "toggle" && !is_selected)) {
    if (!is_selected)
      selected.push_back(target);
    return replace_layer_selection(engine, std::move(selected), target, target);
  }
  if (mode == "toggle" || mode == "remove") {
    // The last selected layer cannot be removed or toggled off; the call succeeds and changes
    // nothing. An unselected target, possible here just for "remove", is treated the same way.
    if (!is_selected || selected.size() == 1)
      return {};
    return drop_from_selection(engine, std::move(selected), target);
  }
  if (mode == "range")
    return select_range(engine, target);
  return std::unexpected(select_error(fmt::format("unknown mode `{}`", mode)));
}

std::vector<std::uint64_t> all_layer_ids(const doc::Document &document) {
  std::vector<std::uint64_t> ids;
  for (const auto &flat : doc::flatten_layers(document))
    ids.push_back(flat.layer->id);
  return ids;
}

// The active layer when it is in the list, else the list's last layer.
std::optional<std::uint64_t> kept_active(const DocumentEntry &entry,
                                         const std::vector<std::uint64_t> &ids) {
  if (entry.active_layer && std::find(ids.begin(), ids.end(), *entry.active_layer) != ids.end())
    return entry.active_layer;
  return ids.empty() ? std::nullopt : std::optional(ids.back());
}

} // namespace

EngineResult<json> select_layer_command(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto target = select_target(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const auto it = params.find("mode");
  // A missing mode, or one that is not a string, means "replace"; an unknown string is refused
  // later by apply_mode.
  const std::string mode =
      it != params.end() && it->is_string() ? it->get<std::string>() : std::string("replace");
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Needed although replace_layer_selection checks ids too: removing an unselected id returns
  // early without reaching that check.
  if (!doc::find_layer_by_id(entry->state->layers, *target))
    return std::unexpected(EngineError::no_such_layer(*target));
  if (auto applied = apply_mode(engine, mode, *target); !applied)
    return std::unexpected(applied.error());
  return selected_answer(engine);
}

EngineResult<json> find_layers(Engine &engine, const json &params) {
  const auto it = params.is_object() ? params.find("name") : params.end();
  if (!params.is_object() || it == params.end() || !it->is_string())
    return std::unexpected(invalid_params_error("select.findLayers", "missing `name`"));
  const std::string needle = base::ascii_lowered(it->get<std::string>());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::vector<std::uint64_t> matches;
  // Finds the text anywhere in the name, with both sides lowered: "sky" matches "Night Sky 2".
  for (const auto &flat : doc::flatten_layers(*entry->state))
    if (base::ascii_lowered(flat.layer->name).find(needle) != std::string::npos)
      matches.push_back(flat.layer->id);
  if (matches.empty())
    return std::unexpected(
        EngineError::message(fmt::format("no layer name contains \"{}\"", needle)));
  // The list is passed as a copy because the answer below still needs it.
  if (auto replaced = replace_layer_selection(engine, matches, std::nullopt, std::nullopt);
      !replaced)
    return std::unexpected(replaced.error());
  return json{{"selected", matches}};
}

EngineResult<json> select_all_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::vector<std::uint64_t> ids = all_layer_ids(*entry->state);
  const doc::Document &document = *entry->state;
  std::erase_if(ids, [&](std::uint64_t id) { return is_background_layer(document, id); });
  if (ids.empty())
    return std::unexpected(EngineError::message("there are no layers to select"));
  // Chosen after the Background has been erased from the list, so an active Background gives way
  // to the last remaining id instead of being added back.
  const auto active = kept_active(*entry, ids);
  // Taken before the list is moved away.
  const std::size_t count = ids.size();
  if (auto replaced = replace_layer_selection(engine, std::move(ids), active, active); !replaced)
    return std::unexpected(replaced.error());
  return json{{"selected", count}};
}

EngineResult<json> deselect_layers(Engine &engine, const json &) {
  if (auto replaced = replace_layer_selection(engine, {}, std::nullopt, std::nullopt); !replaced)
    return std::unexpected(replaced.error());
  return json();
}

EngineResult<json> select_linked_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &document = *entry->state;
  std::vector<std::uint64_t> groups;
  // A group shared by several selected layers is stored more than once; that is harmless, as the
  // list is just searched for membership below.
  for (const std::uint64_t id : selected_layer_ids(*entry))
    if (const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
        layer && layer->link_group)
      groups.push_back(*layer->link_group);
  std::vector<std::uint64_t> ids;
  for (const auto &flat : doc::flatten_layers(document))
    if (flat.layer->link_group &&
        std::find(groups.begin(), groups.end(), *flat.layer->link_group) != groups.end())
      ids.push_back(flat.layer->id);
  const auto active = kept_active(*entry, ids);
  const std::size_t count = ids.size();
  // With no linked layer among the selected ones the list is empty, so the selection is cleared
  // and the count is 0.
  if (auto replaced = replace_layer_selection(engine, std::move(ids), active, active); !replaced)
    return std::unexpected(replaced.error());
  return json{{"selected", count}};
}

} // namespace engine::layer_cmds
