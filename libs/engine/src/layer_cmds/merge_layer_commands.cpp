/*
 * Replaces several layers with one pixel layer by rendering them to a surface. Each merge command
 * copies the active document's state, edits that copy and commits it last, so an early error
 * return leaves the document as it was. Merge Down, Merge Group and Merge Layers render a scratch
 * document holding their input layers, while Merge Visible and Flatten Image render the copy
 * itself. The two merge_render functions first work out which rectangle needs pixels and then
 * composite just that rectangle. The commands differ mainly in which properties the result
 * inherits and which layer's place it takes.
 */
#include "layer_cmds/merge_layer_commands.hpp"

#include "layer_cmds/reorder_commands.hpp"
#include "layer_cmds/structure_support.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "compose/fx_maps.hpp"
#include "compose/layer_bounds.hpp"
#include "compose/merged.hpp"
#include "compose/render_effects.hpp"
#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace engine {
namespace {

// Clamps to the 32-bit range instead of wrapping, so 2147483647 + 10 stays at 2147483647.
std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Moves each edge outward by the margin, so {0, 0, 10, 10} with margin 3 becomes {-3, -3, 13, 13}.
// The sums are done in 64 bits because 32-bit signed overflow is undefined.
geom::IntRect grown(const geom::IntRect &rect, std::int32_t margin) {
  return {saturate(std::int64_t{rect.x0} - margin), saturate(std::int64_t{rect.y0} - margin),
          saturate(std::int64_t{rect.x1} + margin), saturate(std::int64_t{rect.y1} + margin)};
}

// The union of what the visible top-level layers paint within `clip`; an unbounded layer
// counts as the canvas.
geom::IntRect painted_region(const doc::Document &document, const geom::IntRect &clip) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  // Stays empty when no top-level layer is visible; both callers then return a new surface without
  // compositing.
  geom::IntRect region{0, 0, 0, 0};
  for (const doc::Layer &layer : document.layers) {
    if (!layer.visible)
      continue;
    const auto bounds = compose::layer_render_bounds(layer, clip);
    region = geom::int_rect_union(region, bounds ? *bounds : canvas);
    // Nothing can reach past the clip, so once it is covered the other layers add nothing.
    if (region == clip)
      break;
  }
  return region;
}

} // namespace

// Works in two passes. The first builds an outer limit from the canvas and the bounds of the
// visible layers, the second finds what is painted within it. On a 100 by 100 canvas, a layer at
// {-20, 10, 30, 40} with an effects margin of 5 grows to {-25, 5, 35, 45}, which makes the limit
// {-25, 0, 100, 100}.
raster::Surface merge_render(const doc::Document &document, const color::PixelFormat &format) {
  geom::IntRect outer = doc::canvas_rect(document);
  for (const doc::Layer &layer : document.layers) {
    if (!layer.visible)
      continue;
    geom::IntRect bounds = compose::layer_bounds(layer, doc::canvas_rect(document));
    // Empty bounds must be skipped before growing, since a margin would turn an empty rectangle
    // into a real one.
    if (bounds.empty())
      continue;
    if (compose::has_enabled_effect(layer))
      bounds = grown(bounds, compose::effects_margin(layer));
    outer = geom::int_rect_union(outer, bounds);
  }
  // The limit includes the whole canvas, so it is narrowed here; otherwise even a tiny layer would
  // be composited at canvas size.
  const geom::IntRect region = painted_region(document, outer);
  if (region.empty())
    return raster::new_surface(format);
  return compose::flatten_to_surface(document, region, format);
}

raster::Surface merge_render_in_canvas(const doc::Document &document,
                                       const color::PixelFormat &format,
                                       const std::optional<std::array<float, 3>> &background) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  geom::IntRect region = painted_region(document, canvas);
  // Holds the region to the canvas, so {-5, 2, 120, 50} on a 100 by 100 canvas becomes {0, 2, 100,
  // 50}.
  region = {std::max(region.x0, 0), std::max(region.y0, 0), std::min(region.x1, canvas.x1),
            std::min(region.y1, canvas.y1)};
  if (region.empty())
    return raster::new_surface(format);
  return compose::flatten_to_surface(document, region, format, background);
}

} // namespace engine

namespace engine::layer_cmds {
namespace {

using nlohmann::json;

// A raster layer holding the merged pixels; the caller sets what it keeps of its inputs.
doc::Layer merged_layer(raster::Surface surface) {
  // The name is left empty for the caller to fill in. The id given here survives unless the caller
  // overwrites it.
  doc::Layer layer = new_pixel_layer({}, std::move(surface));
  return layer;
}

// The id must be present in the document, because the pointer found is dereferenced without a
// check. The new layer brings its own id, so the old id disappears unless the caller copied it
// over first.
void replace_in_place(doc::Document &document, std::uint64_t id, doc::Layer layer) {
  *doc::layer_by_index_path(document, id) = std::move(layer);
}

bool is_group(const doc::Layer &layer) {
  return std::holds_alternative<doc::GroupContent>(layer.content);
}

// The base of the clipping group the layer belongs to, or none.
std::optional<std::uint64_t> clipping_base(const doc::Document &document, std::uint64_t id) {
  const auto *list = parent_list(document, id);
  if (!list)
    return std::nullopt;
  auto at = std::find_if(list->begin(), list->end(),
                         [&](const doc::Layer &layer) { return layer.id == id; });
  std::size_t base = static_cast<std::size_t>(at - list->begin());
  // Lists run from bottom to top, so the walk goes down to the first layer that is not clipped.
  // With A plain and B and C clipped above it, starting at C passes B and stops at A; starting at
  // A stops at once.
  while ((*list)[base].clipped) {
    // Clipped layers all the way to the bottom of the list have no base to clip to.
    if (base == 0)
      return std::nullopt;
    --base;
  }
  // An unclipped layer counts as a base only when the layer directly above it is clipped.
  if (base + 1 >= list->size() || !(*list)[base + 1].clipped)
    return std::nullopt;
  return (*list)[base].id;
}

// The result stays clipped only if each rendered layer was clipped to the same base as the topmost
// listed one. With B and C clipped to A, merging B and C gives a clipped layer, while merging A
// and B does not, because A itself is unclipped. The listed ids must not be empty.
bool merged_layers_clipped(const doc::Document &document, const std::vector<std::uint64_t> &listed,
                           const std::vector<const doc::Layer *> &rendered) {
  const auto base = clipping_base(document, listed.back());
  if (!base)
    return false;
  return std::all_of(rendered.begin(), rendered.end(), [&](const doc::Layer *layer) {
    return layer->clipped && clipping_base(document, layer->id) == base;
  });
}

} // namespace

EngineResult<json> merge_down(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const auto *list = parent_list(next, *target);
  if (!list)
    return std::unexpected(EngineError::no_such_layer(*target));
  const auto at = std::find_if(list->begin(), list->end(),
                               [&](const doc::Layer &layer) { return layer.id == *target; });
  // The search covers only the target's own list, so the bottom layer of a group has nothing to
  // merge into even if layers lie beneath the group.
  if (at == list->begin())
    return std::unexpected(EngineError::message("no layer below to merge into"));
  // Both are copies because they are read again after the list they come from has been changed and
  // moved into the commit.
  const doc::Layer lower = *(at - 1);
  const doc::Layer upper = *at;
  // The scratch document takes the size, mode, depth and colour profile of the real one, so the
  // pixels are composited under the same colour settings.
  doc::Document scratch = doc::new_document("merge", next.size.width, next.size.height,
                                            layer_pixel_format(next).mode, next.depth);
  scratch.icc_profile = next.icc_profile;
  scratch.layers = {lower, upper};
  const color::PixelFormat format = layer_pixel_format(next);
  // A Background is rendered within the canvas only, so merging into it does not make it reach
  // past the canvas edge.
  raster::Surface pixels = is_background(next, lower.id)
                               ? merge_render_in_canvas(scratch, format, std::nullopt)
                               : merge_render(scratch, format);
  doc::Layer merged = merged_layer(std::move(pixels));
  merged.id = lower.id;
  merged.name = lower.name;
  merged.blend = lower.blend;
  // If either layer was unclipped, the result is too. A clipped layer merged into its own base
  // thus gives an unclipped layer that can still serve as the base.
  merged.clipped = lower.clipped && upper.clipped;
  merged.locks = lower.locks;
  merged.label = lower.label;
  merged.link_group = lower.link_group;
  (void)doc::remove_layer_by_id(next, upper.id);
  replace_in_place(next, lower.id, std::move(merged));
  commit_document_state(engine, std::move(next), "Merge Down", {false, lower.id});
  return json();
}

EngineResult<json> merge_group(Engine &engine, const json &params) {
  const auto target = layer_or_active(engine, params);
  if (!target)
    return std::unexpected(target.error());
  const DocumentEntry *entry = active_entry(engine);
  // With no document the group is null as well, so the check below covers both cases.
  const doc::Layer *group = entry ? doc::find_layer_by_id(entry->state->layers, *target) : nullptr;
  if (!group || !is_group(*group))
    return std::unexpected(EngineError::message("Merge Group needs a group"));
  if (!group->visible)
    return std::unexpected(EngineError::message("the group is hidden"));
  doc::Document next = *entry->state;
  doc::Document scratch = next;
  doc::Layer lone = *group;
  // Opacity, blend mode and clipping are neutralised for the render because the merged layer gets
  // them back afterwards. Left in, they would count twice: a group at 0.5 opacity would end up at
  // 0.25.
  lone.opacity = 1;
  lone.blend = doc::BlendMode::Normal;
  lone.clipped = false;
  scratch.layers = {std::move(lone)};
  doc::Layer merged = merged_layer(merge_render(scratch, layer_pixel_format(next)));
  merged.id = group->id;
  merged.name = group->name;
  merged.opacity = group->opacity;
  merged.locks = group->locks;
  merged.clipped = group->clipped;
  // Pass Through describes how a group's children blend with what lies beneath, which has no
  // meaning for a pixel layer, so it becomes Normal.
  merged.blend =
      group->blend == doc::BlendMode::PassThrough ? doc::BlendMode::Normal : group->blend;
  // The group pointer refers to the state that the commit replaces, so the id is copied first.
  const std::uint64_t id = group->id;
  replace_in_place(next, id, std::move(merged));
  commit_document_state(engine, std::move(next), "Merge Group", {false, id});
  return json{{"layer", id}};
}

EngineResult<json> merge_layers(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  const std::vector<std::uint64_t> selected =
      entry ? selected_layer_ids(*entry) : std::vector<std::uint64_t>{};
  // Fewer than two selected layers means there is no set to merge, so the work goes to another
  // command: a single group is merged by itself, and otherwise Merge Down runs on its own default
  // target. Without a document the selection is empty and takes the second path.
  if (selected.size() < 2) {
    const doc::Layer *only = selected.size() == 1
                                 ? doc::find_layer_by_id(entry->state->layers, selected.front())
                                 : nullptr;
    if (only && is_group(*only))
      return execute_and_wait(engine, "layer.mergeGroup", json{{"layer", only->id}});
    return execute_and_wait(engine, "layer.mergeDown", json::object());
  }
  doc::Document next = *entry->state;
  const std::vector<std::uint64_t> listed = layer_paths_for_ids(next, selected);
  if (listed.empty())
    return std::unexpected(EngineError::message("Merge Layers needs two or more layers"));
  const doc::Layer *topmost = doc::find_layer_by_id(next.layers, listed.back());
  if (!topmost)
    return std::unexpected(EngineError::no_such_layer(listed.back()));
  // These pointers refer to layers inside the copy, so they must be used up before the removal
  // loop changes it. Only a layer's own visible flag is tested, not that of a group around it.
  std::vector<const doc::Layer *> rendered;
  for (const std::uint64_t id : listed)
    if (const doc::Layer *layer = doc::find_layer_by_id(next.layers, id); layer && layer->visible)
      rendered.push_back(layer);
  if (rendered.empty())
    return std::unexpected(EngineError::message("the selected layers are all hidden"));
  // Keeps the document's settings but swaps its layers for the chosen ones. A layer taken from
  // inside a group becomes top-level here, so the group's own opacity and blend mode do not enter
  // the pixels.
  doc::Document scratch = next;
  scratch.layers.clear();
  for (const doc::Layer *layer : rendered)
    scratch.layers.push_back(*layer);
  doc::Layer merged = merged_layer(merge_render(scratch, layer_pixel_format(next)));
  merged.name = topmost->name;
  merged.locks = topmost->locks;
  merged.label = topmost->label;
  merged.clipped = merged_layers_clipped(next, listed, rendered);
  const std::uint64_t id = merged.id;
  const std::uint64_t top_id = listed.back();
  // Removes each listed layer but the topmost, whose slot the result takes. Hidden ones go too,
  // although they gave no pixels. With three ids, the first two are removed and the third is
  // replaced.
  for (std::size_t i = 0; i + 1 < listed.size(); ++i)
    (void)doc::remove_layer_by_id(next, listed[i]);
  replace_in_place(next, top_id, std::move(merged));
  commit_document_state(engine, std::move(next), "Merge Layers", {false, id});
  // The result has an id of its own, so the selection is pointed at it once the commit has put it
  // in the document.
  set_selected_layers(engine, {id}, id);
  return json{{"layer", id}};
}

EngineResult<json> merge_visible(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < next.layers.size(); ++i)
    if (next.layers[i].visible)
      visible.push_back(i);
  // A single visible layer is accepted only if it is a group, since its children can still be
  // merged into pixels.
  if (visible.size() < 2 && !(visible.size() == 1 && is_group(next.layers[visible.front()])))
    return std::unexpected(EngineError::message("there are not enough visible layers to merge"));
  const doc::Layer &anchor = next.layers[visible.front()];
  // White is put behind the pixels only when the lowest visible layer is the Background; otherwise
  // transparency is kept.
  const auto background = is_background(next, anchor.id)
                              ? std::optional<std::array<float, 3>>{{1, 1, 1}}
                              : std::nullopt;
  doc::Layer merged =
      merged_layer(merge_render_in_canvas(next, layer_pixel_format(next), background));
  merged.name = anchor.name;
  merged.locks = anchor.locks;
  const std::uint64_t id = merged.id;
  std::vector<doc::Layer> layers;
  // The result takes the place of the lowest visible layer, and hidden layers keep their order
  // around it. From A hidden, B visible, C hidden and D visible comes A, the result, C.
  for (std::size_t i = 0; i < next.layers.size(); ++i) {
    if (i == visible.front())
      layers.push_back(std::move(merged));
    else if (!next.layers[i].visible)
      layers.push_back(std::move(next.layers[i]));
  }
  // The anchor reference dies with this assignment, so its name and locks are read above.
  next.layers = std::move(layers);
  commit_document_state(engine, std::move(next), "Merge Visible", {false, id});
  return json();
}

EngineResult<json> flatten_image(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // Renders the full canvas over white, so areas without any layer also get pixels.
  raster::Surface pixels = compose::flatten_to_surface(
      next, doc::canvas_rect(next), layer_pixel_format(next), std::array<float, 3>{1, 1, 1});
  doc::Layer background = new_pixel_layer("Background", std::move(pixels));
  background.locks.transparency = true;
  background.locks.position = true;
  const std::uint64_t id = background.id;
  // Hidden layers are dropped here as well, and only the new Background remains.
  next.layers.clear();
  next.layers.push_back(std::move(background));
  commit_document_state(engine, std::move(next), "Flatten Image", {false, id});
  return json();
}

} // namespace engine::layer_cmds
