// Catalogue rows of the layer mask commands.

#include "layer_cmds/layer_rows.hpp"

#include "layer_cmds/layer_mask_commands.hpp"
#include "layer_cmds/mask_all_objects_command.hpp"
#include "layer_cmds/mask_pixel_commands.hpp"

#include "engine/availability.hpp"

namespace engine::layer_cmds {
namespace {

// Each row ties a command id to its availability check, its handler and the parameter text shown
// for it. The rows are sorted by position, with gaps between the groups. Fields are set by
// designated initializers, which C++ requires in the order the struct declares them, so a new
// field cannot be put just anywhere. The texts are raw strings because they are full of double
// quotes. The edit row sets no menu and checks only for an open document, as mask_edit finds and
// verifies the layer itself.
constexpr CommandRow rows[] = {
    {.position = 24,
     .id = "layer.layerMask.revealAll",
     .title = "Reveal All",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
     .check = check_has_active_layer,
     .handler = mask_reveal_all,
     .flags = flag::changes_document},
    {.position = 25,
     .id = "layer.layerMask.hideAll",
     .title = "Hide All",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
     .check = check_has_active_layer,
     .handler = mask_hide_all,
     .flags = flag::changes_document},
    {.position = 26,
     .id = "layer.layerMask.revealSelection",
     .title = "Reveal Selection",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
     .check = check_has_selection,
     .handler = mask_reveal_selection,
     .flags = flag::changes_document},
    {.position = 27,
     .id = "layer.layerMask.delete",
     .title = "Delete",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?})~",
     .check = check_has_active_layer,
     .handler = mask_delete,
     .flags = flag::changes_document},
    {.position = 415,
     .id = "layer.layerMask.enabled",
     .title = "Disable Layer Mask",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?,"enabled":bool? (default: toggle)})~",
     .check = check_layer_mask,
     .handler = mask_enabled,
     .flags = flag::changes_document},
    {.position = 416,
     .id = "layer.layerMask.linked",
     .title = "Unlink Layer Mask",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?,"linked":bool? (default: toggle)})~",
     .check = check_layer_mask,
     .handler = mask_linked,
     .flags = flag::changes_document},
    {.position = 662,
     .id = "layer.layerMask.apply",
     .title = "Apply",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?})~",
     .check = check_apply_layer_mask,
     .handler = mask_apply,
     .flags = flag::changes_document},
    {.position = 663,
     .id = "layer.layerMask.fromTransparency",
     .title = "From Transparency",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?})~",
     .check = check_pixel_layer,
     .handler = mask_from_transparency,
     .flags = flag::changes_document},
    {.position = 664,
     .id = "layer.layerMask.hideSelection",
     .title = "Hide Selection",
     .menu = "Layer>Layer Mask",
     .signature = R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
     .check = check_layer_mask_from_selection,
     .handler = mask_hide_selection,
     .flags = flag::changes_document},
    {.position = 665,
     .id = "layer.maskAllObjects",
     .title = "Mask All Objects",
     .menu = "Layer",
     .signature = R"~({"layer":id?})~",
     .check = check_has_active_layer,
     .handler = mask_all_objects,
     .flags = flag::changes_document},
    {.position = 908,
     .id = "layer.layerMask.edit",
     .title = "Edit Layer Mask",
     .signature =
         R"~({"layer":id? (default active),"document":id? (reject a stale dialog),"density":0..100?,"feather":0..1000? (pixels)} → {layer,density,feather}; at least one property required; mask pixels are preserved)~",
     .check = check_document_open,
     .handler = mask_edit,
     .flags = flag::changes_document},
};

} // namespace

// The span points at the constexpr table, which has static storage, so it stays valid for the
// whole run and nothing is copied. The signature texts have to follow the handlers: "default:
// toggle" matches set_mask_flag, which flips the flag when no boolean is given, and the delete row
// names a single layer because set_layer_masks uses one target when it has no mask to add. A
// change in either place needs the same change in the other.
std::span<const CommandRow> layer_mask_rows() noexcept { return rows; }

} // namespace engine::layer_cmds
