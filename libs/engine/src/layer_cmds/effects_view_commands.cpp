/*
 * Handles two kinds of view state with different lifetimes. Effect visibility is part of the
 * document, so set_effects_visible validates the request and lets apply_effects_visibility edit a
 * copy and commit it as a history step. Whether a layer's effects are unfolded is kept as a list
 * of collapsed ids in the document entry and is changed in place without a commit. Both handlers
 * toggle when the wanted value is left out, and both fall back to the active layer when they need
 * one and none is given.
 */
#include "layer_cmds/effects_view_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace engine {
namespace {

using nlohmann::json;

constexpr const char *visible_id = "layer.setEffectsVisible";
constexpr const char *expanded_id = "layer.setEffectsExpanded";

// In the order of the Effect alternatives.
constexpr std::array<const char *, 10> effect_names{
    "Drop Shadow",   "Inner Shadow",     "Outer Glow",      "Inner Glow", "Stroke",
    "Color Overlay", "Gradient Overlay", "Pattern Overlay", "Satin",      "Bevel & Emboss"};

void set_effect_enabled(doc::Effect &effect, bool on) {
  std::visit(
      [on](auto &e) {
        // The enabled flag sits at a different depth depending on the effect type: in `fx`, in
        // `common`, or in `fx.common`. The choice is made at compile time, so a new alternative
        // that fits none of these fails to build.
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, doc::BevelEmboss>)
          e.fx.enabled = on;
        else if constexpr (requires { e.common; })
          e.common.enabled = on;
        else
          e.fx.common.enabled = on;
      },
      effect);
}

// Integers can be held as signed or unsigned in a JSON value, so both are accepted as long as they
// aren't negative. -1, 3.0 and "3" are refused.
bool is_id(const json &value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

} // namespace

EngineError effect_index_error(std::uint64_t layer, std::size_t index) {
  return invalid_params_error(visible_id,
                              fmt::format("layer {} has no effect at index {}", layer, index));
}

// Repeats the layer and index checks of the handler, so it can be called with a request that
// hasn't been validated.
EngineResult<void> apply_effects_visibility(Engine &engine, std::string step_name,
                                            const EffectsVisibility &request) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  doc::Layer *layer = doc::layer_by_index_path(next, request.layer);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(request.layer));
  // The layer's own switch and the flags of its effects are independent: hiding the whole style
  // leaves each effect's flag as it was, ready for when it is shown again.
  if (request.index) {
    if (*request.index >= layer->effects.items.size())
      return std::unexpected(effect_index_error(request.layer, *request.index));
    set_effect_enabled(layer->effects.items[*request.index], request.visible);
  } else {
    layer->effects.enabled = request.visible;
  }
  commit_document_state(engine, std::move(next), std::move(step_name));
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

// "layer" as an id, else the active layer; `command` names the parameter errors.
EngineResult<std::uint64_t> effects_layer(const DocumentEntry &entry, const json &params,
                                          const char *command) {
  // An explicit null counts as not given. Whether the id exists is left for the caller to check.
  const auto it = params.find("layer");
  if (it != params.end() && !it->is_null()) {
    if (!is_id(*it))
      return std::unexpected(invalid_params_error(command, "`layer` must be a layer id"));
    return it->get<std::uint64_t>();
  }
  if (!entry.active_layer)
    return std::unexpected(invalid_params_error(command, "no layer given and no active layer"));
  return *entry.active_layer;
}

// The layer with effects, or NoSuchLayer / "layer {} has no effects".
EngineResult<const doc::Layer *> layer_with_effects(const DocumentEntry &entry, std::uint64_t id,
                                                    const char *command) {
  const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  if (layer->effects.items.empty())
    return std::unexpected(
        invalid_params_error(command, fmt::format("layer {} has no effects", id)));
  return layer;
}

// Separates three outcomes: an error for a wrong type, an empty optional for a missing or null
// value, and the value itself. Testing the result with `!` therefore detects just the error, not
// false or absent.
EngineResult<std::optional<bool>> optional_bool(const json &params, const char *key,
                                                const char *command, std::string message) {
  const auto it = params.find(key);
  if (it == params.end() || it->is_null())
    return std::nullopt;
  if (!it->is_boolean())
    return std::unexpected(invalid_params_error(command, std::move(message)));
  return it->get<bool>();
}

} // namespace

EngineResult<json> set_effects_visible(Engine &engine, const json &raw) {
  // Parameters that aren't an object act as an empty one, which toggles the whole style of the
  // active layer.
  const json params = raw.is_object() ? raw : json::object();
  const auto wanted =
      optional_bool(params, "visible", visible_id, "`visible` must be true or false");
  if (!wanted)
    return std::unexpected(wanted.error());
  std::optional<std::size_t> index;
  if (const auto it = params.find("index"); it != params.end() && !it->is_null()) {
    if (!is_id(*it))
      return std::unexpected(
          invalid_params_error(visible_id, "`index` must be an effect position (0, 1, …)"));
    index = it->get<std::size_t>();
  }
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto id = effects_layer(*entry, params, visible_id);
  if (!id)
    return std::unexpected(id.error());
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  if (layer->effects.items.empty())
    return std::unexpected(
        invalid_params_error(visible_id, fmt::format("layer {} has no effects", *id)));
  // Must come before `current` is read, since that indexes `items` directly.
  if (index && *index >= layer->effects.items.size())
    return std::unexpected(effect_index_error(*id, *index));
  const bool current =
      index ? doc::effect_enabled(layer->effects.items[*index]) : layer->effects.enabled;
  // Without "visible" the state is flipped: a shown drop shadow gives false and the step name
  // "Hide Drop Shadow".
  const bool visible = wanted->value_or(!current);
  // Asking for the state already in place adds no history step but still returns the normal
  // result.
  if (visible != current) {
    // The variant index selects the name, so the table must be kept in step with the order of the
    // alternatives.
    const std::string what =
        index ? effect_names[layer->effects.items[*index].index()] : "Layer Effects";
    const EffectsVisibility request{*id, index, visible};
    if (auto applied = apply_effects_visibility(
            engine, fmt::format("{} {}", visible ? "Show" : "Hide", what), request);
        !applied)
      return std::unexpected(applied.error());
  }
  return json{{"layer", *id}, {"index", index ? json(*index) : json()}, {"visible", visible}};
}

EngineResult<json> set_effects_expanded(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto wanted =
      optional_bool(params, "expanded", expanded_id, "`expanded` must be true or false");
  if (!wanted)
    return std::unexpected(wanted.error());
  const auto all = optional_bool(params, "all", expanded_id, "`all` must be true or false");
  if (!all)
    return std::unexpected(all.error());
  // Not const, unlike in set_effects_visible, because the list of collapsed layers is edited in
  // the entry itself.
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::optional<std::uint64_t> given;
  if (const auto it = params.find("layer"); it != params.end() && !it->is_null()) {
    if (!is_id(*it))
      return std::unexpected(invalid_params_error(expanded_id, "`layer` must be a layer id"));
    given = it->get<std::uint64_t>();
  }
  // Collects from the flattened tree, so layers nested in groups are included.
  std::vector<std::uint64_t> with_effects;
  for (const auto &flat : doc::flatten_layers(*entry->state))
    if (!flat.layer->effects.items.empty())
      with_effects.push_back(flat.layer->id);
  std::vector<std::uint64_t> &collapsed = entry->collapsed_effects;
  const auto is_collapsed = [&](std::uint64_t id) {
    return std::find(collapsed.begin(), collapsed.end(), id) != collapsed.end();
  };
  const bool every = all->value_or(false);
  bool reference = false;
  std::vector<std::uint64_t> targets = with_effects;
  // With "all" and a layer together, that layer decides the direction of the toggle while the
  // change reaches every layer with effects. With "all" alone the direction comes from the whole
  // set. Without "all", one layer is both reference and target.
  if (given || !every) {
    const auto id = effects_layer(*entry, params, expanded_id);
    if (!id)
      return std::unexpected(id.error());
    if (auto layer = layer_with_effects(*entry, *id, expanded_id); !layer)
      return std::unexpected(layer.error());
    // `reference` is true when the layer is collapsed, which makes it directly the toggled value
    // of "expanded".
    reference = is_collapsed(*id);
    if (!every)
      targets = {*id};
  } else {
    // Expands if all are collapsed; a single open layer is enough to collapse the rest. With no
    // effects in the document all_of is true, so the result is expanded with 0 layers.
    reference = std::all_of(with_effects.begin(), with_effects.end(), is_collapsed);
  }
  const bool expanded = wanted->value_or(reference);
  const doc::Document &document = *entry->state;
  // Takes the targets out even when they are about to be collapsed, so the insertion below can't
  // create duplicates, and drops ids of layers that no longer exist. With 4 and 9 collapsed and
  // targets 9 and 12, this leaves 4, and collapsing then gives 4, 9, 12.
  std::erase_if(collapsed, [&](std::uint64_t id) {
    return std::find(targets.begin(), targets.end(), id) != targets.end() ||
           !doc::find_layer_by_id(document.layers, id);
  });
  if (!expanded)
    collapsed.insert(collapsed.end(), targets.begin(), targets.end());
  // "layers" counts the targets, including those already in the wanted state.
  return json{{"expanded", expanded}, {"layers", targets.size()}};
}

} // namespace engine::layer_cmds
