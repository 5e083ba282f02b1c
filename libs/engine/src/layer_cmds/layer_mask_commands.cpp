/*
 * Carries out the mask and clipping commands as edits on a copy of the active document: a command
 * works out its target layers, copies the entry's state, changes the copy and hands it to
 * commit_document_state. A refusal returns before that commit, so the open document stays as it
 * was. Adding and deleting masks meet in set_layer_masks, the two flags in set_mask_flag and
 * clipping in set_clipping, while mask_edit checks its input and passes it to
 * commit_layer_mask_edit. Targets travel as layer ids and are looked up again in the copy, since
 * that is where the change has to land.
 */
#include "layer_cmds/layer_mask_commands.hpp"

#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_integer.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/format_conversion.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

EngineResult<doc::Mask> convert_surface_format(doc::Mask mask, color::SampleFormat sample) {
  if (mask.surface.format.sample == sample)
    return mask;
  // Only the sample type of the target format differs from the source; the other format fields are
  // carried over unchanged.
  color::PixelFormat format = mask.surface.format;
  format.sample = sample;
  auto converted = raster::try_convert_pixel_format(mask.surface, format);
  if (!converted)
    return std::unexpected(EngineError::message(
        fmt::format("not enough memory for this operation ({}); the document was not changed",
                    converted.error().display())));
  mask.surface = std::move(*converted);
  return mask;
}

EngineError layer_mask_edit_error(std::string message) {
  return invalid_params_error("layer.layerMask.edit", std::move(message));
}

EngineResult<void> commit_layer_mask_edit(Engine &engine, std::uint64_t layer, float density,
                                          float feather) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // The edit is made on a copy, so the early returns below drop it without touching the entry's
  // state.
  doc::Document next = *entry->state;
  doc::Layer *target = doc::layer_by_index_path(next, layer);
  if (!target)
    return std::unexpected(EngineError::no_such_layer(layer));
  if (!target->mask)
    return std::unexpected(layer_mask_edit_error("the target layer has no pixel mask"));
  target->mask->density = density;
  target->mask->feather = feather;
  commit_document_state(engine, std::move(next), "Edit Layer Mask");
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// One named layer is taken whatever it is; of several selected layers only those that exist,
// have no mask and are not the Background.
EngineResult<std::vector<std::uint64_t>> mask_targets(const Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  // A named layer, or no open document, skips the selection and goes to layer_or_active, whose
  // error is passed on.
  if (!names_layer(params) && entry) {
    std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
    if (selected.size() > 1) {
      const doc::Document &document = *entry->state;
      // With the Background, a masked layer and a plain layer selected, only the plain one is
      // left. A lone target is not filtered, so its existing mask gets replaced and a Background
      // is accepted.
      std::erase_if(selected, [&](std::uint64_t id) {
        const doc::Layer *layer = doc::find_layer_by_id(document.layers, id);
        return !layer || layer->mask || is_background(document, id);
      });
      if (selected.empty())
        return std::unexpected(
            EngineError::message("none of the selected layers can take a layer mask"));
      return selected;
    }
  }
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  return std::vector<std::uint64_t>{*target};
}

// Takes one layer even when several are selected; set_layer_masks uses it for deletion.
EngineResult<std::vector<std::uint64_t>> single_target(const Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  return std::vector<std::uint64_t>{*target};
}

// A finite number from 0 to the limit, or absent; anything else is refused.
EngineResult<std::optional<float>> read_limited(const json &params, const char *key, double limit) {
  const auto it = params.find(key);
  if (it == params.end())
    return std::optional<float>{};
  // The type is tested before the conversion because get<double> throws on a string; the -1 is a
  // placeholder that the next check refuses.
  const double value = it->is_number() ? it->get<double>() : -1;
  if (!it->is_number() || !std::isfinite(value) || value < 0 || value > limit)
    return std::unexpected(layer_mask_edit_error(
        fmt::format("`{}` must be a finite number within 0..{}", key, limit)));
  // Negative zero passes the range check, since -0.0 < 0 is false, and is stored here as plain 0.
  return std::optional<float>{static_cast<float>(value == 0 ? 0.0 : value)};
}

// JSON has no NaN or infinity, so a stored mask value that is not finite is reported as null.
json finite_or_null(float value) { return std::isfinite(value) ? json(value) : json(); }

// Sets or toggles one flag of one layer's mask and reports the new value under the same key, for
// example {"enabled":false}. The key picks both the parameter and the field.
EngineResult<json> set_mask_flag(Engine &engine, const json &params, const char *key,
                                 const char *step) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  doc::Layer *layer = doc::layer_by_index_path(next, *target);
  if (!layer || !layer->mask)
    return std::unexpected(EngineError::message("the layer has no layer mask"));
  // The reference points into the copy, so writing through it edits the document about to be
  // committed. A key other than "enabled" means the linked flag.
  bool &flag = std::string_view(key) == "enabled" ? layer->mask->enabled : layer->mask->linked;
  const auto given = params.is_object() ? params.find(key) : params.end();
  // Only a boolean is taken as the wanted state; a missing key or a value of another type toggles
  // the flag.
  flag = params.is_object() && given != params.end() && given->is_boolean() ? given->get<bool>()
                                                                            : !flag;
  // Read before the commit, because the document that the reference points into is moved away
  // there.
  const bool value = flag;
  commit_document_state(engine, std::move(next), step);
  return json{{key, value}};
}

// The clipped layers directly above each clipped layer of the list join it.
void add_clipped_runs(const doc::Document &document, std::vector<std::uint64_t> &ids) {
  // The list grows while it is walked, so the loop goes by index; a push_back could invalidate
  // iterators. Layers added here are visited too, but the duplicate check keeps the loop finite.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const doc::Layer *layer = doc::find_layer_by_id(document.layers, ids[i]);
    if (!layer || !layer->clipped)
      continue;
    const auto *list = parent_list(document, ids[i]);
    auto at = std::find_if(list->begin(), list->end(),
                           [&](const doc::Layer &l) { return l.id == ids[i]; });
    // Siblings are stored bottom first, so moving forward goes up the stack, and the first
    // unclipped layer ends the run. With 5, 6 and 7 clipped in a row and 8 not, releasing 5 also
    // releases 6 and 7.
    for (++at; at != list->end() && at->clipped; ++at)
      if (std::find(ids.begin(), ids.end(), at->id) == ids.end())
        ids.push_back(at->id);
  }
}

// Uses the named layer, else the selection, else the active layer. The result lists the ids whose
// flag was written, including layers that already had the wanted value.
EngineResult<json> set_clipping(Engine &engine, const json &params, bool clip) {
  std::vector<std::uint64_t> ids;
  if (names_layer(params)) {
    const auto target = layer_or_active(engine, params);
    if (!target)
      return std::unexpected(target.error());
    ids.push_back(*target);
  } else {
    const DocumentEntry *entry = active_entry(engine);
    if (!entry)
      return std::unexpected(EngineError::no_document());
    ids = selected_layer_ids(*entry);
    if (ids.empty()) {
      const auto target = layer_or_active(engine, params);
      if (!target)
        return std::unexpected(target.error());
      ids.push_back(*target);
    } else if (ids.size() > 1 && clip) {
      // The selected ids come in document order, so the first is the lowest and serves as the base
      // that the others clip to. Selecting 4, 7 and 9 leaves 4 alone and clips 7 and 9; a single
      // selected layer is clipped itself.
      ids.erase(ids.begin());
    }
  }
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // Runs before any flag is cleared, because the runs are found by the clipped flags that the loop
  // below resets.
  if (!clip)
    add_clipped_runs(next, ids);
  for (const std::uint64_t id : ids) {
    doc::Layer *layer = doc::layer_by_index_path(next, id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(id));
    layer->clipped = clip;
  }
  commit_document_state(engine, std::move(next),
                        clip ? "Create Clipping Mask" : "Release Clipping Mask");
  return json{{"layers", ids}};
}

} // namespace

EngineResult<json> set_layer_masks(Engine &engine, const json &params, std::string step,
                                   std::optional<doc::Mask> mask, bool deselect) {
  // A mask present means adding, which can cover several layers; no mask means deleting, which
  // covers one.
  auto targets = mask ? mask_targets(engine, params) : single_target(engine, params);
  if (!targets)
    return std::unexpected(targets.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  if (mask) {
    // Converted once to the document's sample format, then copied to the targets, so several
    // layers cost one conversion.
    auto converted = convert_surface_format(std::move(*mask), next.depth);
    if (!converted)
      return std::unexpected(converted.error());
    mask = std::move(*converted);
  }
  for (const std::uint64_t id : *targets) {
    // Must come before the mask is set, while the bottom layer still counts as the Background.
    // Deleting a mask leaves the name and the locks alone.
    if (mask && is_background(next, id)) {
      doc::Layer &background = next.layers.front();
      background.name = "Layer 0";
      background.locks.transparency = false;
      background.locks.position = false;
    }
    doc::Layer *layer = doc::layer_by_index_path(next, id);
    if (!layer)
      return std::unexpected(EngineError::no_such_layer(id));
    layer->mask = mask;
  }
  if (deselect)
    next.selection.reset();
  commit_document_state(engine, std::move(next), std::move(step));
  return json();
}

EngineResult<json> mask_reveal_all(Engine &engine, const json &params) {
  return set_layer_masks(engine, params, "Add Layer Mask", doc::new_mask_reveal_all(), false);
}

EngineResult<json> mask_hide_all(Engine &engine, const json &params) {
  return set_layer_masks(engine, params, "Add Layer Mask", doc::new_mask(), false);
}

// Turns the selection's surface into the mask and drops the selection in the same history step, so
// undoing restores both together.
EngineResult<json> mask_reveal_selection(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  const doc::Document *document = entry ? entry->state.get() : nullptr;
  if (!document || !document->selection)
    return std::unexpected(EngineError::message("no selection"));
  doc::Mask mask = doc::new_mask();
  mask.surface = document->selection->surface;
  return set_layer_masks(engine, params, "Add Layer Mask", std::move(mask), true);
}

EngineResult<json> mask_delete(Engine &engine, const json &params) {
  return set_layer_masks(engine, params, "Delete Layer Mask", std::nullopt, false);
}

// Changes density, feather or both, and keeps the stored value of the one not given. The layer
// comes from "layer" or the active layer; the wider selection is not consulted.
EngineResult<json> mask_edit(Engine &engine, const json &params) {
  if (!params.is_object())
    return std::unexpected(EngineError::message("params must be an object"));
  const auto density = read_limited(params, "density", 100);
  if (!density)
    return std::unexpected(density.error());
  const auto feather = read_limited(params, "feather", 1000);
  if (!feather)
    return std::unexpected(feather.error());
  if (!*density && !*feather)
    return std::unexpected(EngineError::message("density or feather is required"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // A caller can pass the id of the document it was opened for; a value that is no valid integer
  // matches nothing and is refused the same way.
  if (const auto it = params.find("document"); it != params.end())
    if (non_negative_integer(*it) != entry->state->id)
      return std::unexpected(EngineError::message("the target document is no longer active"));
  std::optional<std::uint64_t> id = entry->active_layer;
  if (const auto it = params.find("layer"); it != params.end()) {
    id = non_negative_integer(*it);
    if (!id)
      return std::unexpected(EngineError::message("`layer` must be an unsigned layer id"));
  }
  if (!id)
    return std::unexpected(EngineError::message("no layer given and no active layer"));
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  if (!layer->mask)
    return std::unexpected(EngineError::message("the target layer has no pixel mask"));
  // Density is a percentage outside and a fraction inside: 50 is stored as 0.5 and reported back
  // as 50. Feather has the same unit on both sides. Equal values skip the commit, so no empty
  // history step appears.
  const float new_density = *density ? **density / 100.0f : layer->mask->density;
  const float new_feather = *feather ? **feather : layer->mask->feather;
  // NaN compares unequal, so a broken stored value is always replaced.
  if (!(new_density == layer->mask->density) || !(new_feather == layer->mask->feather))
    if (auto committed = commit_layer_mask_edit(engine, *id, new_density, new_feather); !committed)
      return std::unexpected(committed.error());
  return json{{"layer", *id},
              {"density", finite_or_null(new_density * 100.0f)},
              {"feather", finite_or_null(new_feather)}};
}

EngineResult<json> mask_enabled(Engine &engine, const json &params) {
  return set_mask_flag(engine, params, "enabled", "Enable/Disable Layer Mask");
}

EngineResult<json> mask_linked(Engine &engine, const json &params) {
  return set_mask_flag(engine, params, "linked", "Link/Unlink Layer Mask");
}

EngineResult<json> create_clipping_mask(Engine &engine, const json &params) {
  return set_clipping(engine, params, true);
}

EngineResult<json> release_clipping_mask(Engine &engine, const json &params) {
  return set_clipping(engine, params, false);
}

} // namespace engine::layer_cmds
