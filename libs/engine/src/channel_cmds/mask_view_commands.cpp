// "view.layerMask" and "layer.toggleMaskOverlay": a layer mask shown alone in grey or as an
// overlay over the composite. View state of the entry: no history step, no unsaved change.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_refs.hpp"

#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;

// Errors met after `toggle_mask_overlay` has forwarded its request carry this id as well.
constexpr const char *view_id = "view.layerMask";

EngineError layer_mask_view_error(std::string message) {
  return invalid_params_error(view_id, std::move(message));
}

// The mode the layer's mask is shown in now: "gray", "overlay" or "off".
std::string_view shown_mode(const DocumentEntry &entry, std::uint64_t layer) {
  // The check has to succeed before `layer_mask_view` is dereferenced. A view that belongs to
  // another layer counts as "off" for this one.
  const auto mode = mask_view_target_check(entry);
  if (!mode || entry.layer_mask_view->layer != layer)
    return "off";
  return *mode;
}

// A missing or null mode means "toggleGray", so a call without parameters switches the grey view
// of the active layer's mask.
EngineResult<std::string> read_mode(const json &params) {
  const auto it = params.find("mode");
  if (it == params.end() || it->is_null())
    return std::string("toggleGray");
  if (!it->is_string())
    return std::unexpected(layer_mask_view_error("`mode` must be a string"));
  return it->get<std::string>();
}

EngineResult<std::uint64_t> read_layer(const json &params, const DocumentEntry &entry) {
  const auto it = params.find("layer");
  if (it == params.end() || it->is_null()) {
    if (!entry.active_layer)
      return std::unexpected(layer_mask_view_error("no layer given and no active layer"));
    return *entry.active_layer;
  }
  // A JSON number built from a signed C++ integer is not flagged unsigned even when positive, so
  // non-negative signed values are accepted too.
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))
    return it->get<std::uint64_t>();
  return std::unexpected(layer_mask_view_error("`layer` must be a layer id"));
}

// "off", or the mode to show the mask in.
EngineResult<std::string_view> wanted_mode(std::string_view mode, std::string_view shown) {
  // The returned view may point into the caller's `mode` string, which must outlive it.
  if (mode == "off" || mode == "gray" || mode == "overlay")
    return mode == "off" ? std::string_view("off") : mode;
  // A toggle turns off only its own mode. With "overlay" shown, "toggleGray" switches to "gray"
  // and a second one gives "off".
  if (mode == "toggleGray")
    return shown == "gray" ? std::string_view("off") : std::string_view("gray");
  if (mode == "toggleOverlay")
    return shown == "overlay" ? std::string_view("off") : std::string_view("overlay");
  return std::unexpected(layer_mask_view_error(
      fmt::format("unknown mode `{}` (off|gray|overlay|toggleGray|toggleOverlay)", mode)));
}

void update_entry(DocumentEntry &entry) {
  revalidate_targets(entry);
  note_view_change(entry);
}

} // namespace

// Parameters that are not an object are treated as empty. Mode, document, layer and mask are
// checked in turn before the selection or the view is changed.
Result view_layer_mask(Engine &engine, const json &raw) {
  const json params = raw.is_object() ? raw : json::object();
  const auto mode = read_mode(params);
  if (!mode)
    return std::unexpected(mode.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto id = read_layer(params, *entry);
  if (!id)
    return std::unexpected(id.error());
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  const auto wanted = wanted_mode(*mode, shown_mode(*entry, *id));
  if (!wanted)
    return std::unexpected(wanted.error());
  // Only showing needs a mask; "off" also succeeds on a layer that has none.
  if (*wanted != "off") {
    if (!layer->mask)
      return std::unexpected(
          layer_mask_view_error(fmt::format("layer \"{}\" has no layer mask", layer->name)));
    // Showing a mask also makes its layer the active one. This comes before the view is set, so a
    // failed selection returns with the view untouched.
    if (entry->active_layer != *id)
      if (auto selected = select_layer(engine, *id); !selected)
        return std::unexpected(selected.error());
    // Fetched anew because `select_layer` works on the engine in between.
    DocumentEntry &current = *active_entry(engine);
    // Asking for the view already shown records no view change.
    const bool same = current.layer_mask_view && current.layer_mask_view->layer == *id &&
                      current.layer_mask_view->mode == *wanted;
    if (!same) {
      current.layer_mask_view = LayerMaskView{*id, std::string(*wanted)};
      update_entry(current);
    }
  } else if (DocumentEntry &current = *active_entry(engine);
             current.layer_mask_view && current.layer_mask_view->layer == *id) {
    // Reached only when the view belongs to this layer, so "off" for one layer leaves another
    // layer's mask view in place.
    current.layer_mask_view.reset();
    update_entry(current);
  }
  // The mode is read back from the entry instead of repeating the wanted one, so the answer
  // reflects what remains after `update_entry`.
  return json{{"layer", *id}, {"mode", shown_mode(*active_entry(engine), *id)}};
}

Result toggle_mask_overlay(Engine &engine, const json &params) {
  if (!params.is_object() && !params.is_null())
    return std::unexpected(invalid_params_error("layer.toggleMaskOverlay", "expected an object"));
  // The null layer stands for the active one unless the caller names another. Just "layer" is
  // carried over, so a "mode" from the caller has no effect.
  json forwarded{{"layer", nullptr}, {"mode", "toggleOverlay"}};
  if (params.is_object())
    if (const auto it = params.find("layer"); it != params.end())
      forwarded["layer"] = *it;
  return view_layer_mask(engine, forwarded);
}

} // namespace engine::channel_cmds
