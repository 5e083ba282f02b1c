// Availability checks about layers: the layer selection, links, masks, effects, artboards and
// the layer kinds that warps and filters accept.

#include "engine/availability.hpp"

#include "engine/engine.hpp"

#include "availability_support.hpp"

#include "doc/document.hpp"
#include "doc/effects.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace engine {
namespace {

using namespace availability_support;

// The selected layers of the active entry as layer records, in layer-tree order.
std::vector<const doc::Layer *> selected_layers(const DocumentEntry &entry) {
  // The entry must have a state. The returned pointers lead into that state's layers and last only
  // as long as they do.
  std::vector<const doc::Layer *> out;
  // Ids that find no layer are dropped, so the result can be shorter than the id list.
  for (const std::uint64_t id : selected_layer_ids(entry))
    if (const doc::Layer *layer = doc::find_layer_by_id(entry.state->layers, id))
      out.push_back(layer);
  return out;
}

// An entry without a state counts as no entry, so after one null test callers can dereference the
// state as well.
const DocumentEntry *open_entry(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  return entry && entry->state ? entry : nullptr;
}

// Counts effects whether enabled or not, unlike check_has_layer_effects, which needs an enabled
// one.
bool has_effects(const doc::Layer &layer) { return !layer.effects.items.empty(); }

bool is_adjustment(const doc::Layer &layer) {
  return std::holds_alternative<doc::AdjustmentContent>(layer.content);
}

} // namespace

// Looks at the document's own selection, which is separate from the set of selected layers.
CheckResult check_has_selection(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return d.selection.has_value(); }, "no selection");
}

CheckResult check_document_has_layers(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.layers.empty(); },
      "the document has no layers");
}

// A missing document gets the same reason as an empty layer selection; check_layer_selected tells
// the two apart.
CheckResult check_layers_selected(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry || selected_layer_ids(*entry).empty())
    return refuse("no layer selected");
  return {};
}

CheckResult check_layer_selected(const Engine &engine) {
  // Tested here first, because the check called below would report a missing document as "no layer
  // selected".
  if (!open_entry(engine))
    return refuse("no document open");
  return check_layers_selected(engine);
}

CheckResult check_two_or_more_selected(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  // Counts ids rather than layer records, so nothing is looked up in the layer tree, and a missing
  // document is refused in the same words.
  if (!entry || selected_layer_ids(*entry).size() < 2)
    return refuse("select two or more layers");
  return {};
}

CheckResult check_distribute_layers(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  // Two layers pass check_two_or_more_selected but not this check, which needs a third.
  if (!entry || selected_layer_ids(*entry).size() < 3)
    return refuse("select three or more layers to distribute");
  return {};
}

CheckResult check_two_pixel_layers_selected(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  const auto layers = selected_layers(*entry);
  // Other kinds may be selected too but are not counted: two pixel layers and a type layer pass,
  // one pixel layer and a type layer give 1 and are refused.
  if (std::count_if(layers.begin(), layers.end(),
                    [](const doc::Layer *layer) { return is_pixel(*layer); }) < 2)
    return refuse("select two or more pixel layers in the Layers panel");
  return {};
}

CheckResult check_link_layers(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  const auto layers = selected_layers(*entry);
  if (layers.empty())
    return refuse("no layer selected");
  // A single layer passes only when it is already in a link group. Two or more pass whatever
  // groups they are in.
  if (layers.size() == 1 && !layers.front()->link_group)
    return refuse("select two or more layers to link");
  return {};
}

CheckResult check_layers_linked(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  const auto layers = selected_layers(*entry);
  // One linked layer is enough. With nothing selected none_of is true, so an empty selection is
  // refused with this reason too.
  if (std::none_of(layers.begin(), layers.end(),
                   [](const doc::Layer *layer) { return layer->link_group.has_value(); }))
    return refuse("the selected layers are not linked");
  return {};
}

CheckResult check_stamp_down(const Engine &engine) {
  // Gives the missing document its own words before the active layer is checked.
  if (!open_entry(engine))
    return refuse("no document");
  return check_has_active_layer(engine);
}

CheckResult check_frame_from_layers(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document");
  // The ids recorded in the entry are looked at directly, and one that still finds a layer is
  // enough. The result of selected_layer_ids matters only when none does, so the refusal needs
  // both to come up empty.
  const auto &selected = entry->selected_layers;
  const bool any_selected = std::any_of(selected.begin(), selected.end(), [&](std::uint64_t id) {
    return doc::find_layer_by_id(entry->state->layers, id) != nullptr;
  });
  if (!any_selected && selected_layer_ids(*entry).empty())
    return refuse("select a layer");
  return {};
}

CheckResult check_artboard_selected(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  // The order matters: the entry and then the active layer must exist before they are dereferenced
  // for the artboard lookup. The active layer decides here, not the rest of the selection.
  if (!entry || !entry->active_layer ||
      !doc::enclosing_artboard(*entry->state, *entry->active_layer))
    return refuse("select an artboard (or a layer inside one)");
  return {};
}

CheckResult check_artboard_from_group(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  const auto *group = std::get_if<doc::GroupContent>(&(*layer)->content);
  // A group that is already an artboard is refused in the same words as a layer that is not a
  // group.
  if (!group || group->artboard)
    return refuse("select a layer group");
  // The document is dereferenced without a null test, relying on active_layer having succeeded
  // above.
  const auto &root = active_document(engine)->layers;
  // Compares addresses, not ids, so the active layer and this list must come from the same
  // document state. Only the top level is scanned, which is how a nested group comes to be
  // refused.
  if (std::none_of(root.begin(), root.end(), [&](const doc::Layer &top) { return &top == *layer; }))
    return refuse("artboards must be top-level: select a group that is not nested");
  return {};
}

CheckResult check_artboard_from_layers(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  const auto ids = selected_layer_ids(*entry);
  if (ids.empty())
    return refuse("select one or more layers");
  // One layer already inside an artboard refuses the whole selection, even when the others are
  // outside.
  if (std::any_of(ids.begin(), ids.end(), [&](std::uint64_t id) {
        return doc::enclosing_artboard(*entry->state, id).has_value();
      }))
    return refuse("the selection is already in an artboard");
  return {};
}

CheckResult check_apply_layer_mask(const Engine &engine) {
  // This has to pass first, because the active layer is dereferenced below without testing for an
  // error.
  if (auto pixel = check_pixel_layer(engine); !pixel)
    return pixel;
  if (!(*active_layer(engine))->mask)
    return refuse("the layer has no layer mask");
  return {};
}

CheckResult check_layer_mask_from_selection(const Engine &engine) {
  // The layer is checked before the selection, so with both missing the user is told about the
  // layer. Its success is also what the document access below relies on.
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (!active_document(engine)->selection)
    return refuse("no selection");
  return {};
}

CheckResult check_mask_overlay(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  // Any kind of layer with a mask passes, while check_apply_layer_mask also requires a pixel
  // layer.
  if (!(*layer)->mask)
    return refuse(fmt::format("layer \"{}\" has no layer mask", (*layer)->name));
  return {};
}

CheckResult check_can_make_background(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  // The sense is reversed here: success of check_background_layer means that a Background exists,
  // and that is the reason to refuse.
  if (check_background_layer(engine))
    return refuse("the document already has a Background layer");
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  // Groups and adjustment layers are the kinds turned down; a layer of any other kind passes.
  if (is_group(**layer) || is_adjustment(**layer))
    return refuse(fmt::format("{} layer can't become the Background", kind_words(**layer)));
  return {};
}

CheckResult check_has_layer_effects(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  const auto &items = (*layer)->effects.items;
  // Disabled effects do not count, so a layer whose effects are all switched off is refused like
  // one without effects.
  if (std::none_of(items.begin(), items.end(),
                   [](const doc::Effect &effect) { return doc::effect_enabled(effect); }))
    return refuse("the layer has no layer effects");
  return {};
}

CheckResult check_any_layer_effects(const Engine &engine) {
  // Searches at any depth and accepts disabled effects, so it can pass where
  // check_has_layer_effects refuses the active layer.
  return with_document(
      engine, [](const doc::Document &d) { return any_layer(d, has_effects); },
      "no layer has effects");
}

CheckResult check_any_layer_groups(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return any_layer(d, is_group); },
      "the document has no layer groups");
}

CheckResult check_has_visible_adjustment_layers(const Engine &engine) {
  return with_document(
      engine,
      [](const doc::Document &d) {
        // Only top-level layers are looked at, unlike the checks built on any_layer: a visible
        // adjustment layer inside a group does not count.
        return std::any_of(d.layers.begin(), d.layers.end(), [](const doc::Layer &layer) {
          return layer.visible && is_adjustment(layer);
        });
      },
      "the document has no visible adjustment layers to export");
}

CheckResult check_warp_layer(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  // Any smart object passes here, while check_filterable_layer also wants its cache to be set.
  if (is_pixel(**layer) || is_smart(**layer))
    return {};
  return refuse(fmt::format("needs a pixel layer or smart object (active layer is {} layer)",
                            kind_words(**layer)));
}

CheckResult check_filterable_layer(const Engine &engine) {
  const DocumentEntry *entry = open_entry(engine);
  if (!entry)
    return refuse("no document open");
  // Tested before the active layer is fetched, so that a target that needs no layer passes even
  // when no layer is active.
  if (target_needs_no_layer(*entry, *entry->state))
    return {};
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (is_pixel(**layer))
    return {};
  // A smart object is accepted only while it has a cache; without one it falls through to the
  // refusal, which then names it by its kind.
  if (const auto *smart = std::get_if<doc::SmartContent>(&(*layer)->content); smart && smart->cache)
    return {};
  return refuse(
      fmt::format("filters need a pixel layer (active layer is {} layer)", kind_words(**layer)));
}

CheckResult check_float_document(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return d.depth == color::SampleFormat::F32; },
      "32-bit Preview Options apply to 32-bit documents");
}

} // namespace engine
