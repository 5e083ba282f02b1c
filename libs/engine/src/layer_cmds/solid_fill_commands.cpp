/*
 * Checks a JSON request to recolour a solid fill layer, then commits the new colour on a copy of
 * the active document. set_solid_color_fill goes from the outside in: shape of the params, open
 * document, target document id, layer, kind of fill, colour and last the locks, returning the
 * first error it meets. Only then does it call set_solid_fill_color, which finds the layer again
 * in its own copy, because the pointers used for checking lead into the entry's current state.
 */
#include "layer_cmds/solid_fill_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_integer.hpp"
#include "engine/solid_color_param.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "doc/text_style_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace engine {

EngineResult<void> set_solid_fill_color(Engine &engine, std::uint64_t layer,
                                        const color::Color &color) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // The edit is made on a copy, so a failed lookup below leaves the entry's state as it was.
  doc::Document next = *entry->state;
  doc::Layer *target = doc::layer_by_index_path(next, layer);
  if (!target)
    return std::unexpected(EngineError::no_such_layer(layer));
  // Replaces the whole content, whatever kind it was; the command keeps other kinds of layer out
  // with solid_fill_of before it calls here.
  target->content = doc::FillContent{doc::SolidFill{color}};
  // A rendering of the old colour would only be thrown away on the next draw.
  target->fill_cache.reset();
  commit_document_state(engine, std::move(next), "Solid Color");
  return {};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

EngineResult<std::uint64_t> target_layer_id(const DocumentEntry &entry, const json &params) {
  const auto it = params.find("layer");
  if (it == params.end()) {
    if (!entry.active_layer)
      return std::unexpected(EngineError::message("no active layer"));
    return *entry.active_layer;
  }
  // Dereferenced without a test, because set_solid_color_fill has already refused a `layer` that
  // non_negative_integer cannot read.
  return *non_negative_integer(*it);
}

// The checks of params that come before any look at the document's layers.
EngineResult<void> check_target_params(const DocumentEntry *entry, const json &params) {
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // A `document` that cannot be read as an id holds no value and so differs from every id, which
  // gives it the same error as the id of another document.
  if (const auto it = params.find("document"); it != params.end())
    if (non_negative_integer(*it) != entry->state->id)
      return std::unexpected(solid_color_invalid_params("the target document is no longer active"));
  return {};
}

EngineError locked_layer(const doc::Layer &layer) {
  return EngineError::message(fmt::format(
      "Could not complete your request because the layer \"{}\" is locked", layer.name));
}

EngineResult<void> check_locks(const doc::Document &document, const doc::Layer &layer,
                               const color::Color &before, const color::Color &after) {
  const doc::Locks locks = doc::effective_locks(document, layer.id);
  if (locks.pixels || locks.all)
    return std::unexpected(locked_layer(layer));
  // Under this lock a new hue is still allowed as long as alpha stays equal: opaque red to opaque
  // blue passes, alpha 1 to 0.5 is refused.
  if (locks.transparency && !(before.alpha == after.alpha))
    return std::unexpected(EngineError::message("the layer's transparency is locked"));
  return {};
}

// Null when the content is no fill or the fill is not a solid one. The pointer leads into `layer`
// and lives no longer than it.
const doc::SolidFill *solid_fill_of(const doc::Layer &layer) {
  const auto *fill = std::get_if<doc::FillContent>(&layer.content);
  return fill ? std::get_if<doc::SolidFill>(&fill->fill) : nullptr;
}

} // namespace

EngineResult<json> set_solid_color_fill(Engine &engine, const json &params) {
  if (!params.is_object() ||
      (params.contains("layer") && !non_negative_integer(params.at("layer"))))
    return std::unexpected(
        solid_color_invalid_params("params must be an object and layer an unsigned id"));
  const DocumentEntry *entry = active_entry(engine);
  if (auto checked = check_target_params(entry, params); !checked)
    return std::unexpected(checked.error());
  const auto id = target_layer_id(*entry, params);
  if (!id)
    return std::unexpected(id.error());
  const doc::Document &document = *entry->state;
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  const doc::SolidFill *fill = solid_fill_of(*layer);
  if (!fill)
    return std::unexpected(
        solid_color_invalid_params("the target must be a Solid Color Fill layer"));
  const auto given = params.find("color");
  if (given == params.end())
    return std::unexpected(solid_color_invalid_params("color is required"));
  const auto color = parse_color_param(*given, fill->color, document.mode);
  if (!color)
    return std::unexpected(color.error());
  // Asking for the colour the layer already has succeeds without a commit and without the lock
  // check, so even a locked layer accepts its own colour.
  if (!(*color == fill->color)) {
    if (auto allowed = check_locks(document, *layer, fill->color, *color); !allowed)
      return std::unexpected(allowed.error());
    if (auto committed = set_solid_fill_color(engine, *id, *color); !committed)
      return std::unexpected(committed.error());
  }
  return json{{"layer", *id}, {"color", doc::color_to_json(*color)}};
}

} // namespace engine::layer_cmds
