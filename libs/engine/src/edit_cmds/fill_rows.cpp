// Catalogue rows of filling, clearing and stroking.

#include "edit_cmds/edit_rows.hpp"

#include "edit_cmds/fill_command.hpp"
#include "edit_cmds/quick_fill.hpp"
#include "edit_cmds/stroke_command.hpp"
#include "engine/availability.hpp"

namespace engine::edit_cmds {
namespace {

// Rows stand in ascending position. Designated initialisers must follow the member order of
// CommandRow, so an added field goes at its declared place, not simply at the end. A member left
// out takes its default: edit.fillForeground has a shortcut but no menu, and edit.clear,
// edit.fade, edit.contentAwareFill and edit.deleteAndFillSelection name no handler here. Each row
// names a check, and related commands share one, so a change to check_fill_target affects both
// edit.fill and edit.clear. The longer signatures are raw strings with a ~ delimiter, which lets
// their JSON-like text hold quotes unescaped.
constexpr CommandRow rows[] = {
    {.position = 5,
     .id = "edit.fill",
     .title = "Fill…",
     .menu = "Edit",
     .signature =
         R"~({"contents":"foreground|background|color|contentAware|pattern|history|black|gray|white"="color","color":"#rrggbb|[r,g,b,a]"=foreground (contents=color),"pattern":id|name (contents=pattern),"scale":%=100,"angle":deg,"state":index? (contents=history; default the oldest state),"colorAdaptation":bool=true (contents=contentAware),"mode":"normal|multiply|…"="normal","opacity":0..100=100,"preserveTransparency":bool=false,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?})~",
     .shortcut = "Shift+F5",
     .check = check_fill_target,
     .handler = fill,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target | flag::layer_edit},
    {.position = 6,
     .id = "edit.clear",
     .title = "Clear",
     .menu = "Edit",
     .signature = "{} (a targeted channel or Quick Mask is cleared alone)",
     .shortcut = "Delete",
     .check = check_fill_target,
     .flags = flag::changes_document},
    {.position = 399,
     .id = "edit.stroke",
     .title = "Stroke…",
     .menu = "Edit",
     .signature =
         R"~({"width":1..250=1,"color":"#rrggbb|[r,g,b,a]"=foreground,"location":"inside|center|outside"="center","mode":"any layer blend mode"="normal","opacity":0..100=100,"preserveTransparency":bool=false})~",
     .check = check_pixel_layer,
     .handler = stroke,
     .flags = flag::changes_document | flag::layer_edit},
    {.position = 586,
     .id = "edit.fade",
     .title = "Fade…",
     .menu = "Edit",
     .signature =
         R"~({"opacity":0..100=100,"mode":"normal|multiply|screen|overlay|softLight|hardLight|darken|lighten|difference|color|luminosity"})~",
     .shortcut = "Cmd+Shift+F",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 592,
     .id = "edit.contentAwareFill",
     .title = "Content-Aware Fill…",
     .menu = "Edit",
     .signature =
         R"~({"sampling":"auto|rectangular|custom","margin":px?,"area":[x,y,w,h]?,"channel":index|name?,"samplingStrokes":[{"mode":"add|subtract","size":px,"points":[[x,y],…]}]? (the workspace's Sampling Brush, after the sampling option's area; added strokes may lie outside the window),"fillEdits":[{"op":"new|add|subtract|intersect","points":[[x,y],…]}|{"op":"expand|contract","by":px}]? (the workspace's lasso edits of the fill area, in order),"sampleAllLayers":bool=false,"colorAdaptation":"default|none|high|veryHigh","rotationAdaptation":"none|low|medium|high|full","scale":bool=false,"mirror":bool=false,"output":"current|new|duplicate","layer":id?=active (the layer filled and sampled),"seed":u64=1})~",
     .check = check_content_aware_fill,
     .flags = flag::changes_document | flag::layer_edit},
    {.position = 593,
     .id = "edit.deleteAndFillSelection",
     .title = "Delete and Fill Selection",
     .signature = "{}",
     .check = check_content_aware_fill,
     .flags = flag::changes_document},
    {.position = 600,
     .id = "edit.fillForeground",
     .title = "Fill with Foreground Color",
     .signature = R"~({"layer":id?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?})~",
     .shortcut = "Alt+Backspace",
     .check = check_quick_fill,
     .handler = fill_foreground,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target},
    {.position = 601,
     .id = "edit.fillBackground",
     .title = "Fill with Background Color",
     .signature = R"~({"layer":id?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?})~",
     .shortcut = "Cmd+Backspace",
     .check = check_quick_fill,
     .handler = fill_background,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target},
    {.position = 602,
     .id = "edit.fillForegroundPreserve",
     .title = "Fill with Foreground Color, Preserve Transparency",
     .signature = R"~({"layer":id?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?})~",
     .shortcut = "Alt+Shift+Backspace",
     .check = check_quick_fill,
     .handler = fill_foreground_preserve,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target},
    {.position = 603,
     .id = "edit.fillBackgroundPreserve",
     .title = "Fill with Background Color, Preserve Transparency",
     .signature = R"~({"layer":id?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?})~",
     .shortcut = "Cmd+Shift+Backspace",
     .check = check_quick_fill,
     .handler = fill_background_preserve,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target},
    {.position = 604,
     .id = "edit.fillHistory",
     .title = "Fill from History",
     .signature =
         R"~({"state":n? (default: the History Brush's source, the oldest state still held),"layer":id?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}?,"preserveTransparency":bool?})~",
     .shortcut = "Cmd+Alt+Backspace",
     .check = check_fill_history,
     .handler = fill_history,
     .flags = flag::changes_document | flag::mask_target | flag::edits_target},
};

} // namespace

// The span refers to the constexpr array above, which has static storage, so it stays valid for
// the whole run and copying it copies no rows. Its length comes from the array type, so adding or
// removing a row needs no count to be updated. Nothing is allocated here, which lets the function
// be noexcept.
std::span<const CommandRow> fill_rows() noexcept { return rows; }

} // namespace engine::edit_cmds
