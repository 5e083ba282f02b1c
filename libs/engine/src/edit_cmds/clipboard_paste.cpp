/*
 * Builds the pasted state on a copy of the active document and commits it as a single step, so a
 * failure before the commit leaves the open document untouched. paste_clipboard picks the route:
 * new document, named target surface, chosen colour channel, or layers. The layer route computes
 * an offset, passes it through pasted_layer_state and finishes in commit_paste. Those two are
 * separate so that a caller can alter the pasted state in between, as the masked paste does when
 * it adds a layer mask.
 */
#include "edit_cmds/clipboard_paste.hpp"

#include "edit_cmds/clipboard_new_document.hpp"
#include "edit_cmds/clipboard_paste_target.hpp"
#include "edit_cmds/clipboard_placement.hpp"
#include "edit_cmds/clipboard_support.hpp"
#include "layer_cmds/copy_to_document_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/format_conversion.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

EngineError empty_clipboard() { return EngineError::message("the clipboard is empty"); }

// Patterns are matched by id alone. When both documents have the same id, the destination's
// pattern stays and the incoming one is left out.
std::vector<doc::Pattern> missing_patterns(const doc::Document &incoming,
                                           const doc::Document &destination) {
  std::vector<doc::Pattern> missing;
  for (const doc::Pattern &pattern : incoming.patterns)
    if (std::none_of(destination.patterns.begin(), destination.patterns.end(),
                     [&](const doc::Pattern &have) { return have.id == pattern.id; }))
      missing.push_back(pattern);
  return missing;
}

// The clipboard is const, so shifting and converting work on a separate surface. The layer name is
// chosen against the document copy it will join, which keeps it unique there.
PastedState pasted_pixels(const DocumentEntry &entry, const ClipboardContent &clipboard,
                          const PasteOffset &offset) {
  doc::Document next = *entry.state;
  raster::Surface pixels = shift_surface(clipboard.pixels, offset.dx, offset.dy);
  const color::PixelFormat format = layer_cmds::layer_pixel_format(next);
  if (pixels.format != format)
    pixels = raster::convert_pixel_format(pixels, format);
  doc::Layer layer =
      layer_cmds::new_pixel_layer(doc::unique_layer_name(next, "Layer"), std::move(pixels));
  const std::uint64_t id = doc::insert_layer(next, entry.active_layer, std::move(layer));
  return {std::move(next), id};
}

} // namespace

// Needs an active document: the entry is dereferenced without a test, so callers must have checked
// for one.
EngineResult<PastedState> pasted_layers(const Engine &engine, const doc::Document &layers,
                                        const PasteOffset &offset) {
  const DocumentEntry &entry = *active_entry(engine);
  doc::Document incoming = layers;
  // The same clipboard can be pasted many times, also into the document it came from. Without new
  // ids, two layers of one document could share an id.
  for (doc::Layer &layer : incoming.layers)
    doc::assign_fresh_ids(layer);
  if (auto adapted = adapt_layers_to_document(engine, incoming, *entry.state); !adapted)
    return std::unexpected(adapted.error());
  offset_root_layers(incoming, offset.dx, offset.dy);
  doc::Document next = *entry.state;
  // Collected after the layers were adapted and before they are moved out of `incoming`, so the
  // list reflects the adapted document.
  std::vector<doc::Pattern> patterns = missing_patterns(incoming, next);
  next.patterns.insert(next.patterns.end(), std::make_move_iterator(patterns.begin()),
                       std::make_move_iterator(patterns.end()));
  // Each inserted layer becomes the anchor for the next, which keeps the clipboard's order: A, B,
  // C pasted above X give X, A, B, C from the bottom up. The last anchor is therefore the topmost
  // pasted layer.
  std::optional<std::uint64_t> above = entry.active_layer;
  for (doc::Layer &layer : incoming.layers)
    above = doc::insert_layer(next, above, std::move(layer));
  if (!above)
    return std::unexpected(EngineError::message("nothing to paste"));
  return PastedState{std::move(next), *above};
}

// Needs an active document as well. Copied layers are used only if the clipboard has them and the
// mode accepts them; otherwise the clipboard's flat pixels are pasted.
EngineResult<PastedState> pasted_layer_state(const Engine &engine,
                                             const ClipboardContent &clipboard,
                                             const PasteOffset &offset) {
  const DocumentEntry &entry = *active_entry(engine);
  if (clipboard.layers && mode_takes_layers(entry.state->mode))
    return pasted_layers(engine, *clipboard.layers, offset);
  return pasted_pixels(entry, clipboard, offset);
}

json commit_paste(Engine &engine, PastedState pasted, const PasteOffset &offset,
                  std::string step_name) {
  // The selection is cleared in the state about to be committed, so the paste and the deselection
  // are undone together as one step.
  pasted.state.selection.reset();
  commit_document_state(engine, std::move(pasted.state), std::move(step_name), {false, pasted.top});
  return json{{"layer", pasted.top}, {"offset", json::array({offset.dx, offset.dy})}};
}

// A "target" in the parameters wins over the Channels panel even when it names the layer pixels,
// so a caller can force a layer paste while a colour channel is chosen.
bool pastes_into_color_channel(const DocumentEntry &entry, const json &params) {
  const bool names_target = params.is_object() && params.contains("target");
  return !names_target && entry.channel_target.kind == ChannelTarget::Kind::Color;
}

EngineResult<json> paste_clipboard(Engine &engine, const json &params, bool in_place) {
  // Our own reference: the record stays whole even if something replaces the engine's.
  const std::shared_ptr<const ClipboardContent> clipboard = engine.clipboard;
  // Tested before the active document, so with neither present the answer is the empty clipboard
  // message.
  if (!clipboard)
    return std::unexpected(empty_clipboard());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return new_document_from_clipboard(engine);
  // The order of the tests matters: a target other than pixels goes to its own surface first, then
  // the panel's colour channel is considered, and only what remains adds layers.
  if (parse_edit_target(params).kind != EditTarget::Kind::Pixels)
    return paste_into_target(engine, params, in_place, nullptr, "Paste");
  if (pastes_into_color_channel(*entry, params))
    return paste_into_color_channel(engine, params, entry->channel_target.index, in_place, nullptr,
                                    "Paste");
  const PasteOffset offset =
      paste_offset(*clipboard, doc::canvas_rect(*entry->state), params, in_place);
  auto pasted = pasted_layer_state(engine, *clipboard, offset);
  if (!pasted)
    return std::unexpected(pasted.error());
  return commit_paste(engine, std::move(*pasted), offset, "Paste");
}

// Tests the document before the clipboard, the reverse of paste_clipboard, and refuses where
// paste_clipboard would make a new document.
CheckResult check_paste_in_place(const Engine &engine) {
  if (!active_entry(engine))
    return std::unexpected("no document open");
  if (!engine.clipboard)
    return std::unexpected("the clipboard is empty");
  return {};
}

} // namespace engine

namespace engine::edit_cmds {

EngineResult<nlohmann::json> edit_paste(Engine &engine, const nlohmann::json &params) {
  return paste_clipboard(engine, params, false);
}

EngineResult<nlohmann::json> edit_paste_in_place(Engine &engine, const nlohmann::json &params) {
  return paste_clipboard(engine, params, true);
}

} // namespace engine::edit_cmds
