#pragma once
// Availability checks shared by many catalogue entries. Each takes the engine read only and
// answers success or the first reason that applies, in the order the reasons are listed; none
// changes anything, so menus, buttons and the command list may call them at any time.
//
// Layer kinds appear in reasons by name with their article: "a Pixel", "a Group", "an
// Adjustment", "a Fill", "a Type", "a Shape", "a Smart Object".

#include "engine/command_spec.hpp"

#include <string_view>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {

struct DocumentEntry;

// "Pixel", "Group", ... for the layer's content kind, and its article ("a" or "an").
std::string_view layer_kind_name(const doc::Layer &layer) noexcept;
std::string_view layer_kind_article(const doc::Layer &layer) noexcept;

// True when pixel edits of the entry go to the quick mask or to an existing alpha channel.
bool target_needs_no_layer(const DocumentEntry &entry, const doc::Document &document) noexcept;

[[nodiscard]] CheckResult check_always(const Engine &engine);
// "no document open" (engine.hpp)
[[nodiscard]] CheckResult check_document_open(const Engine &engine);
[[nodiscard]] CheckResult check_has_document(const Engine &engine); // "no document"
// "no document open", "no active layer"
[[nodiscard]] CheckResult check_has_active_layer(const Engine &engine);
[[nodiscard]] CheckResult check_active_layer(const Engine &engine);
[[nodiscard]] CheckResult check_pixel_layer(const Engine &engine);
[[nodiscard]] CheckResult check_pixel_target(const Engine &engine);
[[nodiscard]] CheckResult check_paintable_layer(const Engine &engine);
[[nodiscard]] CheckResult check_fill_target(const Engine &engine);
[[nodiscard]] CheckResult check_content_aware_fill(const Engine &engine);
[[nodiscard]] CheckResult check_active_layer_pixels(const Engine &engine);
[[nodiscard]] CheckResult check_clipboard(const Engine &engine);

[[nodiscard]] CheckResult check_user_slices(const Engine &engine);
[[nodiscard]] CheckResult check_brush_source(const Engine &engine);
[[nodiscard]] CheckResult check_has_comps(const Engine &engine);
[[nodiscard]] CheckResult check_comp_applied(const Engine &engine);
[[nodiscard]] CheckResult check_selection_to_restore(const Engine &engine);
[[nodiscard]] CheckResult check_background_layer(const Engine &engine);
[[nodiscard]] CheckResult check_paste_into(const Engine &engine);
[[nodiscard]] CheckResult check_layer_mask(const Engine &engine);
[[nodiscard]] CheckResult check_copied_style(const Engine &engine);
[[nodiscard]] CheckResult check_group_layer(const Engine &engine);
[[nodiscard]] CheckResult check_has_notes(const Engine &engine);
[[nodiscard]] CheckResult check_has_paths(const Engine &engine);
[[nodiscard]] CheckResult check_slices_unlocked(const Engine &engine);
[[nodiscard]] CheckResult check_layer_based_slice(const Engine &engine);

// Layers, their selection, masks, effects and artboards (availability_layers.cpp).
[[nodiscard]] CheckResult check_has_selection(const Engine &engine); // "no selection"
// "the document has no layers"
[[nodiscard]] CheckResult check_document_has_layers(const Engine &engine);
[[nodiscard]] CheckResult check_layers_selected(const Engine &engine); // "no layer selected" only
// and "no document open" first
[[nodiscard]] CheckResult check_layer_selected(const Engine &engine);
// "select two or more layers"
[[nodiscard]] CheckResult check_two_or_more_selected(const Engine &engine);
[[nodiscard]] CheckResult check_two_pixel_layers_selected(const Engine &engine);
[[nodiscard]] CheckResult check_distribute_layers(const Engine &engine); // three or more selected
[[nodiscard]] CheckResult check_link_layers(const Engine &engine);
[[nodiscard]] CheckResult check_layers_linked(const Engine &engine);
// "no document", "no active layer"
[[nodiscard]] CheckResult check_stamp_down(const Engine &engine);
// "no document", "select a layer"
[[nodiscard]] CheckResult check_frame_from_layers(const Engine &engine);
[[nodiscard]] CheckResult check_artboard_selected(const Engine &engine);
[[nodiscard]] CheckResult check_artboard_from_group(const Engine &engine);
[[nodiscard]] CheckResult check_artboard_from_layers(const Engine &engine);
[[nodiscard]] CheckResult check_apply_layer_mask(const Engine &engine);
[[nodiscard]] CheckResult check_layer_mask_from_selection(const Engine &engine);
[[nodiscard]] CheckResult check_mask_overlay(const Engine &engine);
[[nodiscard]] CheckResult check_can_make_background(const Engine &engine);
// enabled effects on the active
[[nodiscard]] CheckResult check_has_layer_effects(const Engine &engine);
[[nodiscard]] CheckResult check_any_layer_effects(const Engine &engine); // an effect anywhere
[[nodiscard]] CheckResult check_any_layer_groups(const Engine &engine);
[[nodiscard]] CheckResult check_has_visible_adjustment_layers(const Engine &engine);
[[nodiscard]] CheckResult check_warp_layer(const Engine &engine);
[[nodiscard]] CheckResult check_filterable_layer(const Engine &engine);
[[nodiscard]] CheckResult check_float_document(const Engine &engine); // 32-bit preview options

// Type layers, smart objects, channels and timelines (availability_content.cpp).
[[nodiscard]] CheckResult check_active_type_layer(const Engine &engine);
// A type layer among the selected ones; the two differ only in the text without a document.
[[nodiscard]] CheckResult check_type_targets(const Engine &engine);
[[nodiscard]] CheckResult check_style_target(const Engine &engine);
[[nodiscard]] CheckResult check_document_has_type_layers(const Engine &engine);
[[nodiscard]] CheckResult check_convert_to_point_text(const Engine &engine);
[[nodiscard]] CheckResult check_convert_to_paragraph_text(const Engine &engine);
[[nodiscard]] CheckResult check_release_type_from_path(const Engine &engine);
[[nodiscard]] CheckResult check_active_smart_object(const Engine &engine);
[[nodiscard]] CheckResult check_smart_object_warp(const Engine &engine);
// "no document" without one
[[nodiscard]] CheckResult check_smart_object_warp_box(const Engine &engine);
[[nodiscard]] CheckResult check_smart_object_has_filters(const Engine &engine);
[[nodiscard]] CheckResult check_alpha_channels(const Engine &engine);
[[nodiscard]] CheckResult check_spot_channels(const Engine &engine);
[[nodiscard]] CheckResult check_split_channels(const Engine &engine);
[[nodiscard]] CheckResult check_timeline(const Engine &engine);
// a saved file still on disk
[[nodiscard]] CheckResult check_revert_available(const Engine &engine);

} // namespace engine
