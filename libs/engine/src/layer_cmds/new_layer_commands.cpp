/*
 * Creates layers and groups, wraps and dissolves groups, and converts to and from the Background.
 * The commands edit a copy of the active entry's state and hand it to commit_document_state, so an
 * error returned earlier leaves the document as it was. new_layer has its request validated by
 * read_new_layer_params before it touches the document. new_layer and new_group call
 * mark_neutral_new_layer after the commit, because it looks the layer up in the committed state
 * and replaces the changed region recorded there.
 */
#include "layer_cmds/new_layer_commands.hpp"

#include "layer_cmds/clipping_repair.hpp"
#include "layer_cmds/nesting_limit.hpp"
#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/blend_mode_param.hpp"
#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/layer_params.hpp"

#include "color/blend_mode_names.hpp"
#include "color/mode_conversion.hpp"
#include "compose/merged.hpp"
#include "compose/render_effects.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

EngineError new_layer_invalid(std::string message) {
  return invalid_params_error("layer.new.layer", std::move(message));
}

// Absent and null both mean false, but any other type is refused: 1 or "true" gives an error and
// is not converted.
EngineResult<bool> new_layer_bool(const json &params, const char *key) {
  const auto it = params.find(key);
  if (it == params.end() || it->is_null())
    return false;
  if (!it->is_boolean())
    return std::unexpected(new_layer_invalid(fmt::format("`{}` must be true or false", key)));
  return it->get<bool>();
}

// A member that is absent or null takes its default.
const json *given(const json &params, const char *key) {
  const auto it = params.find(key);
  return it == params.end() || it->is_null() ? nullptr : &*it;
}

// Tells whether the layer at this index adds nothing to the composite. Each test that fails
// answers false, which merely keeps the normal redraw, so a doubtful case belongs on that side.
bool is_neutral_at(const std::vector<doc::Layer> &list, std::size_t index) {
  if (index >= list.size())
    return false;
  const doc::Layer &layer = list[index];
  bool empty_content = false;
  if (const auto *raster = std::get_if<doc::RasterContent>(&layer.content)) {
    const auto &pixel = raster->surface.default_pixel;
    // With no tiles stored, every pixel has the default value, and all zero bytes mean transparent
    // only when the format has alpha. Without alpha the same zeros would be a visible colour.
    empty_content = raster->surface.format.alpha && raster->surface.tiles.empty() &&
                    std::all_of(pixel.begin(), pixel.end(), [](auto b) { return b == 0; });
  } else if (const auto *group = std::get_if<doc::GroupContent>(&layer.content)) {
    empty_content = group->children.empty() && !group->artboard;
  }
  if (!empty_content)
    return false;
  if (layer.blend != doc::BlendMode::PassThrough && layer.blend != doc::BlendMode::Normal)
    return false;
  if (layer.mask || layer.vector_mask || layer.fill_cache || layer.video)
    return false;
  if (compose::has_enabled_effect(layer) || !(layer.advanced == doc::AdvancedBlending{}))
    return false;
  // An unclipped layer directly below a clipped one becomes its clipping base, so even an empty
  // layer changes the picture there. At index 2 with list[3] clipped the answer is false, unless
  // the layer is clipped itself and leaves the base further down unchanged.
  return layer.clipped || index + 1 >= list.size() || !list[index + 1].clipped;
}

} // namespace

std::optional<float> neutral_grey(color::BlendMode mode) noexcept {
  using color::BlendMode;
  // Each value leaves the backdrop as it is in its mode: Multiply by 1 gives b * 1 = b, and Screen
  // with 0 gives 1 - (1 - b) * 1 = b. Modes not listed, Normal among them, have no such grey.
  switch (mode) {
  case BlendMode::Darken:
  case BlendMode::Multiply:
  case BlendMode::ColorBurn:
  case BlendMode::LinearBurn:
  case BlendMode::DarkerColor:
  case BlendMode::Divide:
    return 1.0f;
  case BlendMode::Lighten:
  case BlendMode::Screen:
  case BlendMode::ColorDodge:
  case BlendMode::LinearDodge:
  case BlendMode::LighterColor:
  case BlendMode::Difference:
  case BlendMode::Exclusion:
  case BlendMode::Subtract:
    return 0.0f;
  case BlendMode::Overlay:
  case BlendMode::SoftLight:
  case BlendMode::HardLight:
  case BlendMode::VividLight:
  case BlendMode::LinearLight:
  case BlendMode::PinLight:
    return 0.5f;
  default:
    return std::nullopt;
  }
}

EngineResult<NewLayerParams> read_new_layer_params(const json &params) {
  NewLayerParams out;
  // Parameters that are not an object, such as null, give the defaults and no error.
  if (!params.is_object())
    return out;
  const auto clip = new_layer_bool(params, "clipToPrevious");
  if (!clip)
    return std::unexpected(clip.error());
  const auto fill = new_layer_bool(params, "fillNeutral");
  if (!fill)
    return std::unexpected(fill.error());
  out.clip_to_previous = *clip;
  if (const json *mode = given(params, "mode")) {
    if (!mode->is_string())
      return std::unexpected(new_layer_invalid("`mode` must be a blend mode name"));
    const auto &text = mode->get_ref<const std::string &>();
    const auto parsed = parse_blend_mode(text);
    // Pass Through is a name the parser knows, but it is refused here for a pixel layer with the
    // same message as an unknown name.
    if (!parsed || *parsed == color::BlendMode::PassThrough)
      return std::unexpected(new_layer_invalid(fmt::format("unknown layer blend mode `{}`", text)));
    out.mode = *parsed;
  }
  if (const json *opacity = given(params, "opacity")) {
    if (!opacity->is_number())
      return std::unexpected(new_layer_invalid("`opacity` must be a number from 0 to 1"));
    // Out-of-range numbers are clamped rather than refused, so 1.5 becomes 1; only a wrong type is
    // an error.
    out.opacity = std::clamp(opacity->get<float>(), 0.0f, 1.0f);
  }
  if (const json *label = given(params, "color")) {
    // A value that is no string and an unknown id both end up as no color, so one check covers
    // them, and dump() can print either in the message.
    const auto parsed = label->is_string()
                            ? doc::parse_label_color(label->get_ref<const std::string &>())
                            : std::nullopt;
    if (!parsed)
      return std::unexpected(new_layer_invalid(
          fmt::format("`color` must be a layer color id, not {}", label->dump())));
    out.label = *parsed;
  }
  // Must follow the reading of `mode`, since the grey depends on it. "fillNeutral" without a mode
  // is therefore an error, because the default Normal has no neutral grey.
  if (*fill) {
    out.neutral_grey = neutral_grey(out.mode);
    if (!out.neutral_grey)
      return std::unexpected(new_layer_invalid(fmt::format(
          "{} has no neutral color to fill with", color::blend_mode_display_name(out.mode))));
  }
  if (const json *position = given(params, "position")) {
    if (!position->is_string() || (*position != "above" && *position != "below"))
      return std::unexpected(new_layer_invalid("`position` must be above or below"));
    out.below = *position == "below";
  }
  if (const json *name = given(params, "name")) {
    if (!name->is_string())
      return std::unexpected(new_layer_invalid("`name` must be a string"));
    out.name = name->get<std::string>();
  }
  return out;
}

void mark_neutral_new_layer(Engine &engine, std::uint64_t id) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return;
  const std::vector<doc::Layer> *list = layer_cmds::parent_list(*entry->state, id);
  if (!list)
    return;
  const auto at = std::find_if(list->begin(), list->end(),
                               [&](const doc::Layer &layer) { return layer.id == id; });
  // If the search found nothing, the index equals the list size and is_neutral_at answers false.
  // The replacement region is an empty rectangle; in every other case the region from the commit
  // stays.
  if (is_neutral_at(*list, static_cast<std::size_t>(at - list->begin())))
    entry->changed_region = {true, {0, 0, 0, 0}};
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// The layer must hold raster content, or std::get throws. Only the canvas rectangle is filled,
// opaque and converted to the surface's own format; pixels outside it keep the default.
void fill_neutral(doc::Layer &layer, const doc::Document &document, float grey) {
  raster::Surface &surface = std::get<doc::RasterContent>(layer.content).surface;
  const auto values = color::rgb_to_pixel_values(surface.format, {grey, grey, grey, 1});
  raster::fill_rect(surface, doc::canvas_rect(document), values);
}

// A member of the wrong type counts as absent here, unlike in read_new_layer_params: a group
// request with a numeric name gets a generated name and no error.
std::optional<std::string> string_member(const json &params, const char *key) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

} // namespace

EngineResult<json> new_layer(Engine &engine, const json &params) {
  const auto read = read_new_layer_params(params);
  if (!read)
    return std::unexpected(read.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // The default name is chosen against the copy before the layer goes in, so it is compared with
  // the existing layers only.
  doc::Layer layer =
      new_pixel_layer(read->name ? *read->name : doc::unique_layer_name(next, "Layer"),
                      raster::new_surface(layer_pixel_format(next)));
  layer.blend = read->mode;
  layer.opacity = read->opacity;
  layer.label = read->label;
  if (read->neutral_grey)
    fill_neutral(layer, next, *read->neutral_grey);
  const std::optional<std::uint64_t> active = entry->active_layer;
  // The active id may be unset or name a layer that no longer exists; the insertion then gets no
  // anchor.
  const bool found = active && doc::find_layer_by_id(next.layers, *active);
  std::uint64_t id = 0;
  // Nothing is put beneath the Background: a request for "below" with the Background active takes
  // the other branch, like "above".
  if (read->below && found && !is_background(next, *active))
    id = doc::insert_layer_below(next, active, std::move(layer));
  else
    id = doc::insert_layer(next, found ? active : std::nullopt, std::move(layer));
  const std::uint64_t placed[] = {id};
  // Clipping is settled on the copy before it is moved into the commit, so the insertion and the
  // repair form one history step.
  repair_clipping(next, placed, ClippingRecord{}, read->clip_to_previous);
  commit_document_state(engine, std::move(next), "New Layer", {false, id});
  mark_neutral_new_layer(engine, id);
  return json{{"layer", id}};
}

EngineResult<json> new_group(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const auto name = string_member(params, "name");
  doc::Layer group = new_group_layer(name ? *name : doc::unique_layer_name(next, "Group"));
  const std::optional<std::uint64_t> active = entry->active_layer;
  const bool found = active && doc::find_layer_by_id(next.layers, *active);
  // Inserted like a layer without "below": relative to the active layer if that still exists,
  // otherwise without an anchor.
  const std::uint64_t id = doc::insert_layer(next, found ? active : std::nullopt, std::move(group));
  commit_document_state(engine, std::move(next), "New Group", {false, id});
  mark_neutral_new_layer(engine, id);
  return json{{"layer", id}};
}

EngineResult<json> group_layers(Engine &engine, const json &params) {
  const auto named = param_layer_by_id_or_name(engine, params);
  if (!named)
    return std::unexpected(named.error());
  const DocumentEntry *entry = active_entry(engine);
  // A layer named in the parameters takes precedence over the selection. Without a document and
  // without a name the list stays empty, so "no layer selected" is reported before the check for a
  // document.
  std::vector<std::uint64_t> requested;
  if (*named)
    requested.push_back(**named);
  else if (entry)
    requested = selected_layer_ids(*entry);
  if (requested.empty())
    return std::unexpected(EngineError::message("no layer selected"));
  const auto name = string_member(params, "name");
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const std::vector<std::uint64_t> chosen = layer_paths_for_ids(next, requested);
  if (chosen.empty())
    return std::unexpected(EngineError::no_such_layer(0));
  doc::Layer group = new_group_layer(name ? *name : doc::unique_layer_name(next, "Group"));
  // The group is inserted while the chosen layers are still in the tree, because the last of them
  // is its anchor and would be gone after the removal.
  const std::uint64_t id = doc::insert_layer(next, chosen.back(), std::move(group));
  std::vector<doc::Layer> children;
  // The children keep the order of `chosen`. The group is then looked up again by id, since
  // removing layers can shift the elements of the list that holds it.
  for (const std::uint64_t layer : chosen)
    if (auto removed = doc::remove_layer_by_id(next, layer))
      children.push_back(std::move(*removed));
  *doc::children_of(*doc::layer_by_index_path(next, id)) = std::move(children);
  // Depth can only be measured on the finished tree. On failure the edited copy is dropped and
  // nothing has been committed.
  if (auto nesting = check_nesting(next, "Group Layers"); !nesting)
    return std::unexpected(nesting.error());
  commit_document_state(engine, std::move(next), "Group Layers", {false, id});
  set_selected_layers(engine, {id}, id);
  return json{{"layer", id}};
}

EngineResult<json> ungroup_layers(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  std::vector<doc::Layer> *list = parent_list(next, *target);
  if (!list)
    return std::unexpected(EngineError::no_such_layer(*target));
  const auto at = std::find_if(list->begin(), list->end(),
                               [&](const doc::Layer &layer) { return layer.id == *target; });
  std::vector<doc::Layer> *children = doc::children_of(*at);
  if (!children)
    return std::unexpected(EngineError::message("the active layer is not a group"));
  // The children are moved out first, as erasing the group destroys its child list.
  std::vector<doc::Layer> moved = std::move(*children);
  // erase returns the position after the removed element, which is the group's old index, so the
  // children take its place in the same order.
  const auto index = list->erase(at) - list->begin();
  list->insert(list->begin() + index, std::make_move_iterator(moved.begin()),
               std::make_move_iterator(moved.end()));
  std::optional<std::uint64_t> active;
  // Moving the elements out leaves the size of `moved` unchanged, so it still counts the children.
  // A group at index 2 with three children puts them at 2 to 4, and 2 + 3 - 1 = 4 becomes active.
  // After an empty group the last root layer is used, or none if no layers remain.
  if (!moved.empty())
    active = (*list)[static_cast<std::size_t>(index) + moved.size() - 1].id;
  else if (!next.layers.empty())
    active = next.layers.back().id;
  commit_document_state(engine, std::move(next), "Ungroup Layers", {false, active});
  return json();
}

EngineResult<json> layer_from_background(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  // Values that are not booleans fall back silently to the default.
  const auto flag = [&](const char *key, bool fallback) {
    if (!params.is_object())
      return fallback;
    const auto it = params.find(key);
    return it != params.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  // With "ifPresent" a document without a Background counts as success and returns a null layer;
  // without it the same state is an error below.
  if (!has_background(*entry->state) && flag("ifPresent", false))
    return json{{"layer", nullptr}};
  const bool select = flag("select", true);
  doc::Document next = *entry->state;
  if (!has_background(next))
    return std::unexpected(EngineError::message("the document has no Background layer"));
  doc::Layer &background = next.layers.front();
  background.name = "Layer 0";
  background.locks.transparency = false;
  background.locks.position = false;
  const std::uint64_t id = background.id;
  // The previous active layer is kept only when "select" is false and there is one; otherwise the
  // converted layer becomes active.
  const std::uint64_t active = !select && entry->active_layer ? *entry->active_layer : id;
  commit_document_state(engine, std::move(next), "Layer From Background", {false, active});
  return json{{"layer", id}};
}

EngineResult<json> background_from_layer(Engine &engine, const json &params) {
  std::optional<std::uint64_t> target;
  // `contains` has to come before the indexing, because reading a missing key from a const json
  // object is undefined. Absent and null both mean the active layer.
  if (params.is_object() && params.contains("layer") && !params["layer"].is_null()) {
    if (!params["layer"].is_number_unsigned())
      return std::unexpected(
          invalid_params_error("layer.new.backgroundFromLayer", "`layer` must be a layer id"));
    target = params["layer"].get<std::uint64_t>();
  } else {
    const auto active = layer_or_active(engine, json::object());
    if (!active)
      return std::unexpected(active.error());
    target = *active;
  }
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  if (has_background(next))
    return std::unexpected(EngineError::message("the document already has a Background layer"));
  const doc::Layer *source = doc::find_layer_by_id(next.layers, *target);
  if (!source)
    return std::unexpected(EngineError::no_such_layer(*target));
  if (std::holds_alternative<doc::GroupContent>(source->content) ||
      std::holds_alternative<doc::AdjustmentContent>(source->content)) {
    const bool group = std::holds_alternative<doc::GroupContent>(source->content);
    return std::unexpected(
        EngineError::message(fmt::format("{} {} layer can't become the Background",
                                         group ? "a" : "an", group ? "Group" : "Adjustment")));
  }
  // Remembered because the copy is forced visible for rendering; a hidden layer becomes a
  // Background that has its pixels but stays hidden.
  const bool visible = source->visible;
  doc::Layer lone = *source;
  lone.visible = true;
  lone.clipped = false;
  // The root list is set aside and replaced by the single copy, so the flattening sees neither the
  // other layers nor the groups around the source. The engine's background colour is passed in as
  // the backdrop.
  std::vector<doc::Layer> layers = std::exchange(next.layers, {});
  next.layers.push_back(std::move(lone));
  const auto &colour = engine.background;
  raster::Surface pixels =
      compose::flatten_to_surface(next, doc::canvas_rect(next), layer_pixel_format(next),
                                  std::array<float, 3>{colour[0], colour[1], colour[2]});
  // The full tree must be back before the removal and insertion below, or the commit would lose
  // the other layers.
  next.layers = std::move(layers);
  doc::Layer background = new_pixel_layer("Background", std::move(pixels));
  // The new layer reuses the source's id, so the source has to be removed before the insertion, or
  // the tree would hold two layers with one id.
  background.id = *target;
  background.visible = visible;
  background.locks.transparency = true;
  background.locks.position = true;
  const std::uint64_t id = background.id;
  (void)doc::remove_layer_by_id(next, id);
  // The front of the root list is where layer_from_background expects the Background, even if the
  // source lay inside a group.
  next.layers.insert(next.layers.begin(), std::move(background));
  commit_document_state(engine, std::move(next), "Background From Layer", {false, id});
  (void)select_layer(engine, id);
  return json{{"layer", id}};
}

} // namespace engine::layer_cmds
