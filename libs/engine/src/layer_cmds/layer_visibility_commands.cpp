// Hide Layers (which shows them again when all are hidden), Show Layers and Lock Transparent
// Pixels: one named history step each, on the "layer" parameter's layer or the selected layers.

#include "layer_cmds/layer_visibility_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// The layers one command acts on. `several` is set only when two or more ids come from the
// selection, and set_visibility uses it to pick the plural step name.
struct Targets {
  std::vector<std::uint64_t> ids;
  bool several = false; // the selected layers, not one named layer
};

// The "layer" parameter's layer (the active one without it), or every selected layer when
// several are selected and no "layer" is given.
EngineResult<Targets> target_layers(const Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Params that are not an object count as naming no layer, so `contains` is reached only on an
  // object.
  if (!(params.is_object() && params.contains("layer"))) {
    std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
    // A selection of one layer or none falls through to the named or active layer below, so
    // `several` stays false for it.
    if (selected.size() > 1)
      return Targets{std::move(selected), true};
  }
  // Three outcomes are nested here: an error, no layer named, or an id. That is why the id is read
  // with two dereferences.
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  if (*named)
    return Targets{{**named}, false};
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  return Targets{{*entry->active_layer}, false};
}

// No flag marks the Background; it is recognised by its state: the bottom layer, with raster
// content, not clipped, and with both its transparency and position locks on. Losing one of those
// traits makes it an ordinary layer here.
bool is_background(const doc::Document &document, std::uint64_t id) {
  if (document.layers.empty())
    return false;
  const doc::Layer &bottom = document.layers.front();
  return bottom.id == id && std::holds_alternative<doc::RasterContent>(bottom.content) &&
         !bottom.clipped && bottom.locks.transparency && bottom.locks.position;
}

// Edits a copy of the document and commits it once, so an id that is not found returns before
// anything changes, even when earlier layers in the copy were already set.
EngineResult<json> set_visibility(Engine &engine, const json &params, bool show) {
  const auto targets = target_layers(engine, params);
  if (!targets)
    return std::unexpected(targets.error());
  doc::Document next = *active_entry(engine)->state;
  for (const std::uint64_t id : targets->ids) {
    doc::Layer *layer = doc::layer_by_index_path(next, id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(id));
    layer->visible = show;
  }
  const char *step = targets->several ? (show ? "Show Layers" : "Hide Layers")
                                      : (show ? "Show Layer" : "Hide Layer");
  commit_document_state(engine, std::move(next), step);
  return json();
}

} // namespace

// The test for "all hidden" is passed on as the `show` argument. With one layer hidden and one
// visible it is false, so both end up hidden; a second run finds both hidden and shows both. An id
// that is not found makes the test false, and set_visibility then reports the error.
EngineResult<json> hide_layers(Engine &engine, const json &params) {
  const auto targets = target_layers(engine, params);
  if (!targets)
    return std::unexpected(targets.error());
  const doc::Document &document = *active_entry(engine)->state;
  const bool all_hidden = std::all_of(targets->ids.begin(), targets->ids.end(), [&](auto id) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
    return layer && !layer->visible;
  });
  return set_visibility(engine, params, all_hidden);
}

EngineResult<json> show_layers(Engine &engine, const json &params) {
  return set_visibility(engine, params, true);
}

EngineResult<json> toggle_lock_transparency(Engine &engine, const json &params) {
  const auto targets = target_layers(engine, params);
  if (!targets)
    return std::unexpected(targets.error());
  doc::Document next = *active_entry(engine)->state;
  // These point into `next`, so layers must not be added to or removed from it until the flags are
  // written. The Background is left out, and the command fails only when no other target remains.
  std::vector<doc::Layer *> layers;
  for (const std::uint64_t id : targets->ids)
    if (doc::Layer *layer = doc::layer_by_index_path(next, id); layer && !is_background(next, id))
      layers.push_back(layer);
  if (layers.empty())
    return std::unexpected(
        EngineError::message("the Background layer can't lock transparent pixels"));
  // A mixed set is locked first: flags on and off give `lock` true for both, while on and on give
  // false and unlock both.
  const bool lock = !std::all_of(layers.begin(), layers.end(),
                                 [](const doc::Layer *l) { return l->locks.transparency; });
  for (doc::Layer *layer : layers)
    layer->locks.transparency = lock;
  commit_document_state(engine, std::move(next),
                        lock ? "Lock Transparent Pixels" : "Unlock Transparent Pixels");
  return json{{"locked", lock}};
}

} // namespace engine::layer_cmds

namespace engine::layer_cmds {
namespace {

// Whether, in document order, the layer at `path` and its enclosing groups are visible and
// every other layer outside it is hidden.
bool is_layer_shown_alone(const doc::Document &document, const doc::IndexPath &path) {
  // Paths are compared as prefixes. For the path {2, 0}, the entries {2} and {2, 0} must be
  // visible, {2, 0, 1} lies inside and is ignored, and {1} must be hidden. The size tests come
  // first because std::equal would otherwise read past the end of the shorter path.
  for (const doc::FlatEntry &entry : doc::flatten_layers(document)) {
    const bool encloses_or_is = entry.path.size() <= path.size() &&
                                std::equal(entry.path.begin(), entry.path.end(), path.begin());
    const bool inside =
        entry.path.size() > path.size() && std::equal(path.begin(), path.end(), entry.path.begin());
    if (inside)
      continue;
    if (entry.layer->visible != encloses_or_is)
      return false;
  }
  return true;
}

// The saved visibility can be used only while the memo's layer still exists and is still shown
// alone. A later change to the visibility of another layer outside it makes the memo stale without
// anyone having to clear it.
bool memo_valid(const DocumentEntry &entry) {
  const ShowOnlyMemo &memo = entry.show_only;
  doc::IndexPath path;
  return memo.saved_visibility && doc::layer_index_path(entry.state->layers, memo.layer, path) &&
         is_layer_shown_alone(*entry.state, path);
}

} // namespace

// Works as a toggle: a target that is not alone is isolated, and one that already is gets the
// earlier visibility back. Both ways commit one history step, and the memo on the document entry
// carries the saved flags between the two calls.
EngineResult<json> show_only_layer(Engine &engine, const json &params) {
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  if (!*named && !entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  // value_or evaluates its argument even when a layer is named, so the inner default covers a
  // missing active layer. The check above keeps that 0 from standing in for a target.
  const std::uint64_t target = named->value_or(entry->active_layer.value_or(0));
  doc::IndexPath path;
  if (!doc::layer_index_path(entry->state->layers, target, path))
    return std::unexpected(EngineError::no_such_layer(target));
  // Judged against the state before this command edits it, since the edit itself changes which
  // layer is shown alone.
  const bool valid = memo_valid(*entry);
  doc::Document next = *entry->state;
  const auto layers = doc::flatten_layers(*entry->state);
  if (is_layer_shown_alone(*entry->state, path)) {
    for (const doc::FlatEntry &flat : layers) {
      // Without a valid memo every layer is shown. With one, a layer missing from the saved list,
      // such as one added since, keeps its present visibility.
      bool visible = true;
      if (valid) {
        visible = flat.layer->visible;
        for (const auto &[id, saved] : *entry->show_only.saved_visibility)
          if (id == flat.layer->id)
            visible = saved;
      }
      doc::layer_by_index_path(next, flat.layer->id)->visible = visible;
    }
    commit_document_state(engine, std::move(next), "Show Layers");
    active_entry(engine)->show_only.saved_visibility.reset();
    return json{{"shownAlone", false}};
  }
  // When another layer is already isolated through a valid memo, its saved list is carried over.
  // Isolating A, then B, then choosing B again therefore restores the view from before A, not the
  // view with A alone.
  auto saved =
      valid ? *entry->show_only.saved_visibility : std::vector<std::pair<std::uint64_t, bool>>{};
  if (!valid)
    for (const doc::FlatEntry &flat : layers)
      saved.emplace_back(flat.layer->id, flat.layer->visible);
  for (const doc::FlatEntry &flat : layers) {
    const bool inside =
        flat.path.size() > path.size() && std::equal(path.begin(), path.end(), flat.path.begin());
    // Layers inside the target keep their own flags, matching is_layer_shown_alone, which ignores
    // them too.
    if (inside)
      continue;
    const bool encloses_or_is = flat.path.size() <= path.size() &&
                                std::equal(flat.path.begin(), flat.path.end(), path.begin());
    doc::layer_by_index_path(next, flat.layer->id)->visible = encloses_or_is;
  }
  commit_document_state(engine, std::move(next), "Show Only This Layer");
  // The memo now names this target, so the next memo_valid call tests this layer. It lives on the
  // entry and not in the document state, which is why it has to be checked against the state
  // before use.
  active_entry(engine)->show_only = ShowOnlyMemo{target, std::move(saved)};
  return json{{"shownAlone", true}};
}

} // namespace engine::layer_cmds
