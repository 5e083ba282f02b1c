/*
 * Decides whether a command can run in the engine's present state and, if not, gives the reason as
 * text. Each check takes the engine as const and returns either an empty success or a refusal made
 * by `refuse`. Most start from the active document or the active layer, then test one property of
 * it; the shared helpers cover the document-only checks and the edit targets that work without a
 * layer. Tests run in order and the first failure gives the reason, so their order decides what
 * the user is told.
 */
#include "engine/availability.hpp"

#include "engine/engine.hpp"

#include "availability_support.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <variant>

namespace engine {

namespace availability_support {

std::unexpected<std::string> refuse(std::string reason) {
  return std::unexpected(std::move(reason));
}

// Null both when no entry is active and when the entry has no state, so callers need a single
// test.
const doc::Document *active_document(const Engine &engine) noexcept {
  const DocumentEntry *entry = active_entry(engine);
  return entry ? entry->state.get() : nullptr;
}

bool is_pixel(const doc::Layer &layer) noexcept {
  return std::holds_alternative<doc::RasterContent>(layer.content);
}

bool is_smart(const doc::Layer &layer) noexcept {
  return std::holds_alternative<doc::SmartContent>(layer.content);
}

bool is_type(const doc::Layer &layer) noexcept {
  return std::holds_alternative<doc::TextContent>(layer.content);
}

bool is_group(const doc::Layer &layer) noexcept {
  return std::holds_alternative<doc::GroupContent>(layer.content);
}

// Gives the article with the name, such as "an Adjustment" or "a Smart Object", ready to stand
// before "layer" in a message.
std::string kind_words(const doc::Layer &layer) {
  return fmt::format("{} {}", layer_kind_article(layer), layer_kind_name(layer));
}

// The test is a plain function pointer, so is_pixel and its siblings can be passed directly, but a
// lambda with captures cannot.
bool any_layer(const doc::Document &document, bool (*test)(const doc::Layer &)) {
  const auto flat = doc::flatten_layers(document);
  return std::any_of(flat.begin(), flat.end(),
                     [test](const doc::FlatEntry &entry) { return test(*entry.layer); });
}

// Covers checks that depend on the document alone. A missing document has its own reason; `reason`
// is used only when the test fails. The test is a function pointer, so the lambdas given to it
// must not capture.
CheckResult with_document(const Engine &engine, bool (*test)(const doc::Document &),
                          std::string_view reason) {
  const doc::Document *document = active_document(engine);
  if (!document)
    return refuse("no document open");
  if (!test(*document))
    return refuse(std::string(reason));
  return {};
}

} // namespace availability_support

namespace {

using namespace availability_support;

// Indexed by the variant index of the layer content, so the order must match the alternatives of
// doc::LayerContent. Adding or moving an alternative there needs the same change here, or layers
// get the wrong name.
constexpr std::array<std::string_view, 7> kind_names{"Pixel", "Group", "Adjustment",  "Fill",
                                                     "Type",  "Shape", "Smart Object"};

// For a type layer this reads "active layer is a Type layer, not a pixel layer".
std::string not_pixel_reason(const doc::Layer &layer) {
  return fmt::format("active layer is {} layer, not a pixel layer", kind_words(layer));
}

// Passes when the active entry's edit target needs no layer; otherwise runs `layer_test` on the
// active layer (whose own reasons come first).
template <class Test> CheckResult layer_or_free_target(const Engine &engine, Test layer_test) {
  const DocumentEntry *entry = active_entry(engine);
  // A missing entry or state does not refuse here; it falls through to active_layer, whose error
  // becomes the reason.
  if (entry && entry->state && target_needs_no_layer(*entry, *entry->state))
    return {};
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  return layer_test(**layer);
}

CheckResult has_active_layer_id(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return refuse("no document open");
  // The stored id is looked up in the tree, so an id whose layer no longer exists counts as no
  // active layer.
  if (!entry->active_layer || !doc::find_layer_by_id(entry->state->layers, *entry->active_layer))
    return refuse("no active layer");
  return {};
}

// True for any selection object, even one with nothing painted in it; has_painted_selection is the
// stricter test.
bool has_selection(const doc::Document &document) { return document.selection.has_value(); }

bool has_painted_selection(const doc::Document &document) {
  // The bounds are empty when the selection's surface has no content, so a selection that exists
  // but covers nothing gives false.
  return document.selection && !raster::content_bounds(document.selection->surface).empty();
}

} // namespace

std::string_view layer_kind_name(const doc::Layer &layer) noexcept {
  return kind_names[layer.content.index()];
}

std::string_view layer_kind_article(const doc::Layer &layer) noexcept {
  // "Adjustment" is the only entry of kind_names that starts with a vowel.
  return std::holds_alternative<doc::AdjustmentContent>(layer.content) ? "an" : "a";
}

bool target_needs_no_layer(const DocumentEntry &entry, const doc::Document &document) noexcept {
  switch (entry.channel_target.kind) {
  case ChannelTarget::Kind::Composite:
    // With the composite as target, a quick mask takes the edit, so no layer is needed; without
    // one, the active layer is.
    return document.quick_mask.has_value();
  case ChannelTarget::Kind::Alpha:
    // The index may be out of step with the channel list, so it counts only while it names a
    // channel: with two channels, 0 and 1 pass and 2 does not.
    return entry.channel_target.index < document.channels.size();
  default:
    return false;
  }
}

CheckResult check_always(const Engine &) { return {}; }

CheckResult check_has_document(const Engine &engine) {
  if (!active_document(engine))
    return refuse("no document");
  return {};
}

// Asks only for an id that resolves to a layer, with its own reasons; check_active_layer passes on
// the error of active_layer instead.
CheckResult check_has_active_layer(const Engine &engine) { return has_active_layer_id(engine); }

CheckResult check_active_layer(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  return {};
}

// Strict form: neither a mask nor a quick mask or alpha target helps, the active layer itself must
// hold pixels.
CheckResult check_pixel_layer(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (!is_pixel(**layer))
    return refuse(not_pixel_reason(**layer));
  return {};
}

CheckResult check_pixel_target(const Engine &engine) {
  // Tested up front so that a missing document is reported in these words and not in those of
  // active_layer.
  if (!active_document(engine))
    return refuse("no document open");
  return layer_or_free_target(engine, [](const doc::Layer &layer) -> CheckResult {
    // A mask is enough, because it can be edited on any kind of layer, for example on an
    // adjustment layer.
    if (is_pixel(layer) || layer.mask)
      return {};
    return refuse(not_pixel_reason(layer));
  });
}

// Passes in the same cases as check_pixel_target; only the refusals differ, here pointing at the
// missing mask.
CheckResult check_paintable_layer(const Engine &engine) {
  return layer_or_free_target(engine, [](const doc::Layer &layer) -> CheckResult {
    if (is_pixel(layer) || layer.mask)
      return {};
    return refuse(fmt::format("active layer is {} layer without a mask", kind_words(layer)));
  });
}

CheckResult check_fill_target(const Engine &engine) {
  return layer_or_free_target(engine, [](const doc::Layer &layer) -> CheckResult {
    // A mask does not count here, unlike in check_paintable_layer: a type layer with a mask is
    // refused unless the target needs no layer.
    if (is_pixel(layer))
      return {};
    return refuse(not_pixel_reason(layer));
  });
}

// Does not use layer_or_free_target, so an active quick mask or alpha channel does not replace the
// pixel layer.
CheckResult check_content_aware_fill(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return refuse("no document open");
  if (!entry->active_layer)
    return refuse("no active layer");
  const doc::Document &document = *entry->state;
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *entry->active_layer);
  if (!layer)
    return refuse("no active layer");
  if (!is_pixel(*layer))
    return refuse(not_pixel_reason(*layer));
  // The locks in effect are asked from the document, not read from layer->locks alone. Either the
  // pixel lock or the full lock refuses.
  const doc::Locks locks = doc::effective_locks(document, layer->id);
  if (locks.pixels || locks.all)
    return refuse(fmt::format("the layer \"{}\" is locked", layer->name));
  // A selection that exists but is empty is refused too, since it marks nothing to remove.
  if (!has_painted_selection(document))
    return refuse("make a selection around what to remove");
  return {};
}

CheckResult check_active_layer_pixels(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (is_pixel(**layer))
    return {};
  // A smart object gets its own reason; all other kinds without pixels share the general one
  // below.
  if (std::holds_alternative<doc::SmartContent>((*layer)->content))
    return refuse("the smart object is not directly editable");
  return refuse("the active layer has no pixels");
}

CheckResult check_clipboard(const Engine &engine) {
  if (!engine.clipboard)
    return refuse("the clipboard is empty");
  return {};
}

// The engine keeps no Lock Slices view setting yet, so slices always count as unlocked here.
CheckResult check_user_slices(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.slices.list.empty(); },
      "the document has no user or layer-based slices");
}

CheckResult check_slices_unlocked(const Engine &engine) {
  if (!active_document(engine))
    return refuse("no document open");
  return {};
}

CheckResult check_layer_based_slice(const Engine &engine) {
  const doc::Document *document = active_document(engine);
  if (!document)
    return refuse("no document open");
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse("no active layer");
  if (std::holds_alternative<doc::AdjustmentContent>((*layer)->content))
    return refuse("adjustment layers have no bounds to slice");
  // front() needs a non-empty list, which holds here because an active layer was found above.
  const doc::Layer &bottom = document->layers.front();
  // The Background layer is recognised by its state: the bottom layer, with pixels, transparency
  // and position locked, not clipped. Unlock the position and it counts as an ordinary layer that
  // may have a slice. check_background_layer uses the same conditions, so change both together.
  if (&bottom == *layer && is_pixel(bottom) && bottom.locks.transparency && bottom.locks.position &&
      !bottom.clipped)
    return refuse("the Background layer can't have a layer-based slice");
  const auto &slices = document->slices.list;
  const std::uint64_t id = (*layer)->id;
  // A layer can have one layer-based slice, found by the layer id that the slice stores.
  if (std::any_of(slices.begin(), slices.end(),
                  [id](const doc::Slice &s) { return s.layer == id; }))
    return refuse("the layer already has a layer-based slice");
  return {};
}

CheckResult check_brush_source(const Engine &engine) {
  const doc::Document *document = active_document(engine);
  if (!document)
    return refuse("no document");
  // Any selection object passes; whether it covers pixels is not tested here.
  if (!has_selection(*document))
    return refuse("no selection");
  const auto layer = active_layer(engine);
  // The error of active_layer is replaced by a fixed text, unlike in check_pixel_layer.
  if (!layer)
    return refuse("no active layer");
  if (!is_pixel(**layer))
    return refuse("active layer is not a pixel layer");
  return {};
}

CheckResult check_has_comps(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.layer_comps.empty(); },
      "the document has no layer comps");
}

CheckResult check_comp_applied(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.last_document_state.states.empty(); },
      "no comp has been applied over the document state");
}

CheckResult check_selection_to_restore(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry || !entry->state)
    return refuse("no document open");
  const auto &undo = entry->history.undo;
  // Looks through the whole undo list, not just the last step, and skips steps without a state.
  const bool earlier = std::any_of(undo.begin(), undo.end(), [](const HistoryStep &step) {
    return step.state && step.state->selection.has_value();
  });
  // Restoring makes sense only when nothing is selected now and some undo state had a selection.
  // Undo states of none, selected, none with no current selection pass; with a current selection
  // they are refused.
  if (has_selection(*entry->state) || !earlier)
    return refuse("there is no selection to restore");
  return {};
}

CheckResult check_background_layer(const Engine &engine) {
  return with_document(
      engine,
      [](const doc::Document &d) {
        // Calling front() on an empty list is undefined, so a document without layers answers
        // false first.
        if (d.layers.empty())
          return false;
        const doc::Layer &bottom = d.layers.front();
        return is_pixel(bottom) && bottom.locks.transparency && bottom.locks.position &&
               !bottom.clipped;
      },
      "the document has no Background layer");
}

CheckResult check_paste_into(const Engine &engine) {
  const doc::Document *document = active_document(engine);
  if (!document)
    return refuse("no document open");
  if (!engine.clipboard)
    return refuse("the clipboard is empty");
  if (!has_selection(*document))
    return refuse("Paste Into needs a selection");
  return {};
}

CheckResult check_layer_mask(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  // Only the presence of a mask counts; one that is switched off passes as well.
  if (!(*layer)->mask)
    return refuse("the active layer has no layer mask");
  return {};
}

// Copying a layer style is not built yet, so nothing has ever been copied.
CheckResult check_copied_style(const Engine &engine) {
  const auto layer = active_layer(engine);
  // Both paths refuse; this test only lets a missing layer be reported first.
  if (!layer)
    return refuse(layer.error());
  return refuse("no layer style has been copied");
}

CheckResult check_group_layer(const Engine &engine) {
  const auto layer = active_layer(engine);
  if (!layer)
    return refuse(layer.error());
  if (!std::holds_alternative<doc::GroupContent>((*layer)->content))
    return refuse("the active layer is not a group");
  return {};
}

CheckResult check_has_notes(const Engine &engine) {
  return with_document(
      engine, [](const doc::Document &d) { return !d.notes.empty(); }, "the document has no notes");
}

CheckResult check_has_paths(const Engine &engine) {
  // A work path alone is enough, even when the list of saved paths is empty.
  return with_document(
      engine, [](const doc::Document &d) { return !d.paths.empty() || d.work_path.has_value(); },
      "the document has no paths");
}

} // namespace engine
