/*
 * Duplicates layers by building the complete result in a private document copy and handing it to
 * the engine at the end, so an error on the way leaves the open document untouched.
 * duplicate_layer reads the destination first, then chooses between a new document, the whole
 * selection and a single layer. Within the same document, a copy is inserted first and then,
 * unless it is to stay in place, passed to place_artboard_copy, which finds it by id. The
 * new-document path also gives smart contents fresh ids.
 */
#include "layer_cmds/duplicate_layer_commands.hpp"

#include "layer_cmds/artboard_canvas.hpp"

#include "layer_cmds/move_contents_offsets.hpp"
#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"
#include "engine/param_integer.hpp"

#include "doc/document.hpp"
#include "doc/ids.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>

namespace engine {

using nlohmann::json;

namespace {

constexpr std::int64_t artboard_gap = 100;
constexpr std::int64_t max_canvas_width = 300000;

// Ranges are half-open, so rectangles that merely touch don't overlap: one ending at x = 100
// leaves room for another starting at 100.
bool overlaps(const geom::IntRect &r, std::int64_t x0, std::int64_t x1, std::int64_t y0,
              std::int64_t y1) {
  return r.x0 < x1 && x0 < r.x1 && r.y0 < y1 && y0 < r.y1;
}

} // namespace

// The copy must already be in `document`. A layer that isn't an artboard succeeds without change,
// so callers needn't check the kind first. On failure nothing has been modified yet, because the
// search for a place comes before the first write.
EngineResult<void> place_artboard_copy(doc::Document &document, std::uint64_t copy) {
  doc::Layer *layer = doc::layer_by_index_path(document, copy);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(copy));
  const auto *group = std::get_if<doc::GroupContent>(&layer->content);
  if (!group || !group->artboard)
    return {};
  const geom::IntRect rect = group->artboard->rect;
  // Widened before subtracting so extreme coordinates can't overflow; an inverted rectangle counts
  // as width 0.
  const std::int64_t width = std::max<std::int64_t>(0, std::int64_t{rect.x1} - rect.x0);
  std::vector<geom::IntRect> others;
  // The copy still lies exactly on its source, so it must be left out or it would block itself.
  // The source stays in the list.
  for (const doc::ArtboardEntry &entry : doc::artboard_rects(document))
    if (entry.id != copy)
      others.push_back(entry.artboard->rect);
  std::int64_t left = std::int64_t{rect.x1} + artboard_gap;
  // Slides right until a pass finds no overlap. With a source at 0–800 and a neighbour at
  // 850–1650, the first try at 900 hits the neighbour, so `left` becomes 1650 + 100 = 1750. A
  // cleared rectangle lies left of the new position and can't block again, so at most one move per
  // rectangle is needed, plus a final pass to confirm.
  for (std::size_t pass = 0; pass <= others.size(); ++pass) {
    std::optional<std::int64_t> right;
    for (const geom::IntRect &other : others)
      if (overlaps(other, left, left + width, rect.y0, rect.y1))
        right = std::max<std::int64_t>(right.value_or(other.x1), other.x1);
    if (!right)
      break;
    left = *right + artboard_gap;
  }
  const std::int64_t dx = left - rect.x0;
  // Both the shift and the new right edge must fit 32 bits, since the shift is cast to 32 bits
  // below and rectangles hold 32-bit edges.
  if (dx > std::numeric_limits<std::int32_t>::max() || left + width >= (std::int64_t{1} << 31))
    return std::unexpected(EngineError::message(
        fmt::format("no room for a copy of artboard \"{}\" right of it; duplicate it in place "
                    "(\"inPlace\": true) and move it",
                    layer->name)));
  // Grows the canvas to reach the copy's right edge, within 1 to 300000. This precedes the
  // snapshot, so the translate calls see the widened canvas.
  document.size.width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      std::max<std::int64_t>(document.size.width, left + width), 1, max_canvas_width));
  // The translate calls read the document while changing a layer inside it, so they read from a
  // separate copy that stays constant.
  const doc::Document snapshot = document;
  layer = doc::layer_by_index_path(document, copy);
  translate_layer_pixels(snapshot, *layer, static_cast<std::int32_t>(dx), 0);
  translate_layer_content(snapshot, *layer, static_cast<double>(dx), 0);
  fit_canvas_to_artboards(document);
  return {};
}

EngineResult<json> duplicate_selected_layers(Engine &engine, bool in_place, std::string step_name) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  std::vector<std::uint64_t> copies;
  std::optional<std::uint64_t> active;
  // The list is worked out before the first insertion, so new copies are not themselves
  // duplicated.
  for (const std::uint64_t id : layer_paths_for_ids(next, selected_layer_ids(*entry))) {
    auto copy = duplicate_layer_for_copy(next, id);
    if (!copy)
      return std::unexpected(copy.error());
    // `copy` is moved from here; from now on the layer is reached through `next` and the returned
    // id.
    const std::uint64_t copy_id = doc::insert_layer(next, id, std::move(*copy));
    if (!in_place)
      if (auto placed = place_artboard_copy(next, copy_id); !placed)
        return std::unexpected(placed.error());
    if (entry->active_layer == id)
      active = copy_id;
    copies.push_back(copy_id);
  }
  // The active layer may lie outside the copied list, for example when it is inside a selected
  // group; the last copy then takes over.
  if (!active && !copies.empty())
    active = copies.back();
  // The commit comes before the selection because the copies' ids don't exist in the open document
  // until then.
  commit_document_state(engine, std::move(next), std::move(step_name), {false, active});
  set_selected_layers(engine, copies, active);
  return json{{"layers", copies}, {"layer", active ? json(*active) : json()}};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

enum class Destination { Same, New };

// A missing `document`, or parameters that aren't an object, mean the same document, as does the
// index of the active one. Another index is refused with a pointer to the command that handles it.
EngineResult<Destination> read_destination(const Engine &engine, const json &params) {
  if (!params.is_object() || !params.contains("document"))
    return Destination::Same;
  const json &value = params["document"];
  if (const auto index = non_negative_integer(value)) {
    if (engine.active_document && *index == *engine.active_document)
      return Destination::Same;
    return std::unexpected(invalid_params_error(
        "layer.duplicate", "the destination is another open document (use layer.copyToDocument)"));
  }
  if (value.is_string() && value == "new")
    return Destination::New;
  return std::unexpected(
      invalid_params_error("layer.duplicate", "`document` must be a document index or \"new\""));
}

// Absent and non-boolean values both read as false, so "inPlace": "true" as a string doesn't count
// as set.
bool flag_member(const json &params, const char *key) {
  if (!params.is_object())
    return false;
  const auto it = params.find(key);
  return it != params.end() && it->is_boolean() && it->get<bool>();
}

// An empty string is treated like a missing one, so callers keep their default name.
std::optional<std::string> non_empty_string(const json &params, const char *key) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

EngineResult<json> duplicate_one(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  // Covers both a layer named in the parameters that can't be resolved and the lack of an active
  // layer to fall back on.
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  auto copy = duplicate_layer_for_copy(next, *target);
  if (!copy)
    return std::unexpected(copy.error());
  // Renamed before insertion, while the copy is still held here.
  if (auto name = non_empty_string(params, "name"))
    copy->name = std::move(*name);
  const std::uint64_t id = doc::insert_layer(next, *target, std::move(*copy));
  if (!flag_member(params, "inPlace"))
    if (auto placed = place_artboard_copy(next, id); !placed)
      return std::unexpected(placed.error());
  commit_document_state(engine, std::move(next), "Duplicate Layer", {false, id});
  return json{{"layer", id}};
}

// Called once the four supported modes have been ruled out, which is why the default can stand for
// the one that remains.
const char *mode_word(color::ColorMode mode) {
  switch (mode) {
  case color::ColorMode::Bitmap:
    return "Bitmap";
  case color::ColorMode::Indexed:
    return "Indexed";
  case color::ColorMode::Multichannel:
    return "Multichannel";
  default:
    return "Duotone";
  }
}

// Copies that shared contents still share them with each other, never with the source.
void separate_smart_contents(doc::Document &document) {
  // Maps each old contents id to its replacement. Three layers with contents a, a and b receive
  // two new ids, the first shared by both a layers.
  std::map<std::string, std::string> fresh;
  for (const auto &flat : doc::flatten_layers(document)) {
    doc::Layer *layer = doc::layer_by_index_path(document, flat.layer->id);
    auto *smart = std::get_if<doc::SmartContent>(&layer->content);
    if (!smart)
      continue;
    // try_emplace adds an entry just on the first sight of an id, so next_id runs once per
    // distinct contents.
    auto [it, added] = fresh.try_emplace(smart->contents_id);
    if (added)
      it->second = fmt::format("{}", doc::next_id());
    smart->contents_id = it->second;
  }
}

EngineResult<json> duplicate_to_new_document(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  const doc::Document &source = *entry->state;
  // A layer given by id or name wins over the selection. `named` is an optional inside a result:
  // the outer failure was handled above, and an empty inner value means no layer was given.
  const std::vector<std::uint64_t> targets =
      *named ? std::vector<std::uint64_t>{**named} : selected_layer_ids(*entry);
  // One unknown id rejects the whole request before a document is created.
  for (const std::uint64_t id : targets)
    if (!doc::find_layer_by_id(source.layers, id))
      return std::unexpected(EngineError::no_such_layer(id));
  const std::vector<std::uint64_t> list = layer_paths_for_ids(source, targets);
  if (list.empty())
    return std::unexpected(EngineError::message("no layers to copy"));
  using color::ColorMode;
  // Checked after the layers, so a missing layer is reported ahead of an unsupported mode.
  if (source.mode != ColorMode::Grayscale && source.mode != ColorMode::Rgb &&
      source.mode != ColorMode::Cmyk && source.mode != ColorMode::Lab)
    return std::unexpected(EngineError::message(
        fmt::format("layers can't be duplicated with a {} document", mode_word(source.mode))));
  const auto given_name = non_empty_string(params, "documentName");
  doc::Document copy =
      doc::new_document(given_name ? *given_name : fmt::format("{} copy", source.name),
                        source.size.width, source.size.height, source.mode, source.depth);
  copy.resolution_dpi = source.resolution_dpi;
  copy.icc_profile = source.icc_profile;
  copy.global_light = source.global_light;
  copy.patterns = source.patterns;
  for (const std::uint64_t id : list)
    copy.layers.push_back(doc::duplicate_layer(*doc::find_layer_by_id(source.layers, id)));
  // A single name can't serve several layers, so it is applied when exactly one is copied.
  if (auto name = non_empty_string(params, "name"); name && list.size() == 1)
    copy.layers.front().name = std::move(*name);
  separate_smart_contents(copy);
  // Gathered before `copy` is moved into the engine. The list was checked above, so `ids` isn't
  // empty and ids.back() is valid.
  std::vector<std::uint64_t> ids;
  for (const doc::Layer &layer : copy.layers)
    ids.push_back(layer.id);
  const std::size_t index = add_document(engine, std::move(copy));
  set_selected_layers(engine, ids, ids.back());
  // "layers" is present for any count; "layer" is added when there is a single copy.
  json result{{"document", index}, {"layers", ids}};
  if (ids.size() == 1)
    result["layer"] = ids.front();
  return result;
}

} // namespace

EngineResult<json> duplicate_layer(Engine &engine, const json &params) {
  const auto destination = read_destination(engine, params);
  if (!destination)
    return std::unexpected(destination.error());
  if (*destination == Destination::New)
    return duplicate_to_new_document(engine, params);
  // Several selected layers are duplicated together when the parameters name none; that path
  // doesn't read "name". A selection of one or none goes to duplicate_one, which falls back to the
  // active layer.
  if (!names_layer(params))
    if (const DocumentEntry *entry = active_entry(engine);
        entry && selected_layer_ids(*entry).size() > 1)
      return duplicate_selected_layers(engine, flag_member(params, "inPlace"), "Duplicate Layers");
  return duplicate_one(engine, params);
}

} // namespace engine::layer_cmds
