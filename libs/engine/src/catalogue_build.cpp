#include "engine/catalogue.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"

#include "catalogue_handlers.hpp"
#include "catalogue_pieces.hpp"
#include "catalogue_rows.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace engine {
namespace {

namespace pieces = catalogue_pieces;

CheckResult check_pixel_layer_target(const Engine &engine) { return check_pixel_layer(engine); }

CommandCheck check_for(Availability availability) {
  using A = Availability;
  switch (availability) {
  case A::Always:
    return {};
  case A::DocumentOpen:
    return check_document_open;
  case A::HasDocument:
    return check_has_document;
  case A::HasActiveLayer:
    return check_has_active_layer;
  case A::ActiveLayer:
    return check_active_layer;
  case A::PixelLayer:
    return check_pixel_layer;
  case A::PixelTarget:
    return check_pixel_target;
  case A::PaintableLayer:
    return check_paintable_layer;
  case A::FillTarget:
    return check_fill_target;
  case A::ContentAwareFill:
    return check_content_aware_fill;
  case A::ActiveLayerPixels:
    return check_active_layer_pixels;
  case A::Clipboard:
    return check_clipboard;
  case A::UserSlices:
    return check_user_slices;
  case A::BrushSource:
    return check_brush_source;
  case A::HasComps:
    return check_has_comps;
  case A::CompsToExport:
    return check_has_comps; // the same rule and texts
  case A::CompApplied:
    return check_comp_applied;
  case A::SelectionToRestore:
    return check_selection_to_restore;
  case A::BackgroundLayer:
    return check_background_layer;
  case A::PasteInto:
    return check_paste_into;
  case A::LayerMask:
    return check_layer_mask;
  case A::CopiedStyle:
    return check_copied_style;
  case A::GroupLayer:
    return check_group_layer;
  case A::HasNotes:
    return check_has_notes;
  case A::HasPaths:
    return check_has_paths;
  case A::SlicesUnlocked:
    return check_slices_unlocked;
  case A::LayerBasedSlice:
    return check_layer_based_slice;
  case A::HasSelection:
    return check_has_selection;
  case A::DocumentHasLayers:
    return check_document_has_layers;
  case A::LayersSelected:
    return check_layers_selected;
  case A::LayerSelected:
    return check_layer_selected;
  case A::TwoOrMoreSelected:
    return check_two_or_more_selected;
  case A::DistributeLayers:
    return check_distribute_layers;
  case A::TwoPixelLayersSelected:
    return check_two_pixel_layers_selected;
  case A::LinkLayers:
    return check_link_layers;
  case A::LayersLinked:
    return check_layers_linked;
  case A::StampDown:
    return check_stamp_down;
  case A::FrameFromLayers:
    return check_frame_from_layers;
  case A::ArtboardSelected:
    return check_artboard_selected;
  case A::ArtboardFromGroup:
    return check_artboard_from_group;
  case A::ArtboardFromLayers:
    return check_artboard_from_layers;
  case A::ApplyLayerMask:
    return check_apply_layer_mask;
  case A::MaskFromSelection:
    return check_layer_mask_from_selection;
  case A::MaskOverlay:
    return check_mask_overlay;
  case A::CanMakeBackground:
    return check_can_make_background;
  case A::LayerEffects:
    return check_has_layer_effects;
  case A::AnyLayerEffects:
    return check_any_layer_effects;
  case A::AnyLayerGroups:
    return check_any_layer_groups;
  case A::VisibleAdjustmentLayers:
    return check_has_visible_adjustment_layers;
  case A::WarpLayer:
    return check_warp_layer;
  case A::FilterableLayer:
    return check_filterable_layer;
  case A::FloatDocument:
    return check_float_document;
  case A::TypeLayer:
    return check_active_type_layer;
  case A::StyleTarget:
    return check_style_target;
  case A::TypeTargets:
    return check_type_targets;
  case A::TypeLayersInDocument:
    return check_document_has_type_layers;
  case A::ConvertToPointText:
    return check_convert_to_point_text;
  case A::ConvertToParagraphText:
    return check_convert_to_paragraph_text;
  case A::ReleaseTypeFromPath:
    return check_release_type_from_path;
  case A::SmartObject:
    return check_active_smart_object;
  case A::SmartObjectWarp:
    return check_smart_object_warp;
  case A::SmartObjectWarpBox:
    return check_smart_object_warp_box;
  case A::SmartFilters:
    return check_smart_object_has_filters;
  case A::AlphaChannels:
    return check_alpha_channels;
  case A::SpotChannels:
    return check_spot_channels;
  case A::SplitChannels:
    return check_split_channels;
  case A::Timeline:
    return check_timeline;
  case A::RevertAvailable:
    return check_revert_available;
  }
  return check_document_open;
}

std::vector<std::string> split_menu(std::string_view menu) {
  std::vector<std::string> names;
  while (!menu.empty()) {
    const std::size_t cut = std::min(menu.find('>'), menu.size());
    names.emplace_back(menu.substr(0, cut));
    menu.remove_prefix(std::min(cut + 1, menu.size()));
  }
  return names;
}

std::string composed_signature(std::string_view id) {
  for (const pieces::Composition &composition : pieces::compositions())
    if (composition.id == id) {
      std::string text;
      for (std::string_view part : composition.parts)
        text += part;
      return text;
    }
  return "{…}";
}

CommandSpec from_row(const CatalogueRow &row) {
  CommandSpec spec;
  spec.id = row.id;
  spec.title = row.title;
  spec.menu_path = split_menu(row.menu);
  spec.signature = row.signature.empty() ? composed_signature(row.id) : std::string(row.signature);
  spec.check = catalogue_check(row.id).value_or(check_for(row.check));
  spec.run = catalogue_handler(row.id);
  if (!row.shortcut.empty())
    spec.shortcut = std::string(row.shortcut);
  spec.changes_document = row.changes_document;
  return spec;
}

void append_rows(std::vector<CommandSpec> &out, std::span<const CatalogueRow> rows) {
  for (const CatalogueRow &row : rows)
    out.push_back(from_row(row));
}

std::optional<std::string> adjustment_shortcut(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> shortcuts[] = {
      {"levels", "Cmd+L"},       {"curves", "Cmd+M"},
      {"invert", "Cmd+I"},       {"blackWhite", "Cmd+Alt+Shift+B"},
      {"colorBalance", "Cmd+B"}, {"hueSaturation", "Cmd+U"}};
  for (const auto &[name, keys] : shortcuts)
    if (name == kind)
      return std::string(keys);
  return std::nullopt;
}

// Each kind gives the adjustment-layer entry, then the entry that adjusts the target directly.
void append_adjustment_kinds(std::vector<CommandSpec> &out) {
  for (const pieces::AdjustmentKind &kind : pieces::adjustment_kinds) {
    CommandSpec layer;
    layer.id = fmt::format("layer.newAdjustmentLayer.{}", kind.kind);
    layer.title = kind.title;
    layer.menu_path = {"Layer", "New Adjustment Layer"};
    layer.signature = fmt::format("{} + {{{}}}", kind.params, pieces::adjustment_layer_path);
    layer.check = check_document_open;
    layer.run = catalogue_handler(layer.id);
    out.push_back(std::move(layer));

    CommandSpec adjust;
    adjust.id = fmt::format("image.adjustments.{}", kind.kind);
    adjust.title = kind.title;
    adjust.menu_path = {"Image", "Adjustments"};
    adjust.signature = kind.params;
    adjust.check = check_pixel_layer_target;
    adjust.run = catalogue_handler(adjust.id);
    adjust.shortcut = adjustment_shortcut(kind.kind);
    out.push_back(std::move(adjust));
  }
}

void append_path_edits(std::vector<CommandSpec> &out) {
  for (const pieces::PathEdit &edit : pieces::path_edits)
    out.push_back(path_edit_entry(edit.id, edit.title, edit.own_piece, catalogue_handler(edit.id)));
}

} // namespace

CommandSpec path_edit_entry(std::string_view id, std::string_view title, std::string_view own_piece,
                            CommandHandler run) {
  CommandSpec spec;
  spec.id = id;
  spec.title = title;
  spec.signature = fmt::format("{{{},{}}} → {{name,path}}", pieces::path_edit_shared, own_piece);
  spec.check = check_document_open;
  spec.run = std::move(run);
  return spec;
}

std::vector<CommandSpec> build_catalogue() {
  std::vector<CommandSpec> out;
  out.reserve(catalogue_rows::head().size() + 2 * pieces::adjustment_kinds.size() +
              catalogue_rows::middle().size() + pieces::path_edits.size() +
              catalogue_rows::tail().size());
  append_rows(out, catalogue_rows::head());
  append_adjustment_kinds(out);
  append_rows(out, catalogue_rows::middle());
  append_path_edits(out);
  append_rows(out, catalogue_rows::tail());
  return out;
}

std::shared_ptr<const CommandTable> command_catalogue() {
  static const std::shared_ptr<const CommandTable> catalogue =
      make_command_table(build_catalogue());
  return catalogue;
}

const CommandSpec *find_command(std::string_view id) noexcept {
  static const CommandTable &table = *command_catalogue();
  return table.find(id);
}

std::span<const CommandSpec> all_commands() noexcept { return command_catalogue()->all(); }

} // namespace engine
