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

CheckResult check_always(const Engine &engine);
CheckResult check_has_document(const Engine &engine);     // "no document"
CheckResult check_has_active_layer(const Engine &engine); // "no document open", "no active layer"
CheckResult check_active_layer(const Engine &engine);
CheckResult check_pixel_layer(const Engine &engine);
CheckResult check_pixel_target(const Engine &engine);
CheckResult check_paintable_layer(const Engine &engine);
CheckResult check_fill_target(const Engine &engine);
CheckResult check_content_aware_fill(const Engine &engine);
CheckResult check_active_layer_pixels(const Engine &engine);
CheckResult check_clipboard(const Engine &engine);

CheckResult check_user_slices(const Engine &engine);
CheckResult check_brush_source(const Engine &engine);
CheckResult check_has_comps(const Engine &engine);
CheckResult check_comp_applied(const Engine &engine);
CheckResult check_selection_to_restore(const Engine &engine);
CheckResult check_background_layer(const Engine &engine);
CheckResult check_paste_into(const Engine &engine);
CheckResult check_layer_mask(const Engine &engine);
CheckResult check_copied_style(const Engine &engine);
CheckResult check_group_layer(const Engine &engine);
CheckResult check_has_notes(const Engine &engine);
CheckResult check_has_paths(const Engine &engine);
CheckResult check_slices_unlocked(const Engine &engine);
CheckResult check_layer_based_slice(const Engine &engine);

} // namespace engine
