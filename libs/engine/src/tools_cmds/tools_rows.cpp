// Catalogue rows of the "tools." commands.

#include "tools_cmds/tools_rows.hpp"

#include "tools_cmds/brush_steps.hpp"
#include "tools_cmds/set_brush.hpp"

#include "engine/availability.hpp"

namespace engine::tools_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 43,
     .id = "tools.setColors",
     .title = "Set Colors",
     .signature =
         R"~({"foreground":"#rrggbb"|[r,g,b,a?]?,"background":same?,"foregroundCmyk":[c,m,y,k]? (inks 0..1 the foreground was picked as: a CMYK document is filled with exactly these),"backgroundCmyk":same?})~",
     .flags = flag::changes_document},
    {.position = 44,
     .id = "tools.swapColors",
     .title = "Switch Foreground and Background Colors",
     .signature = "{}",
     .shortcut = "X",
     .flags = flag::changes_document},
    {.position = 45,
     .id = "tools.defaultColors",
     .title = "Default Foreground and Background Colors",
     .signature = "{}",
     .shortcut = "D",
     .flags = flag::changes_document},
    {.position = 324,
     .id = "tools.setBrush",
     .title = "Set Brush",
     .signature =
         R"~({"preset":name?,"reset":bool?,…BrushSettings fields (camelCase, deep-merged)})~",
     .handler = tools_set_brush,
     .flags = flag::changes_document},
    {.position = 612,
     .id = "tools.decreaseBrushSize",
     .title = "Decrease Brush Size",
     .signature = "{}",
     .shortcut = "[",
     .handler = tools_decrease_brush_size,
     .flags = flag::changes_document},
    {.position = 613,
     .id = "tools.increaseBrushSize",
     .title = "Increase Brush Size",
     .signature = "{}",
     .shortcut = "]",
     .handler = tools_increase_brush_size,
     .flags = flag::changes_document},
    {.position = 614,
     .id = "tools.decreaseBrushHardness",
     .title = "Decrease Brush Hardness",
     .signature = "{}",
     .shortcut = "Shift+[",
     .handler = tools_decrease_brush_hardness,
     .flags = flag::changes_document},
    {.position = 615,
     .id = "tools.increaseBrushHardness",
     .title = "Increase Brush Hardness",
     .signature = "{}",
     .shortcut = "Shift+]",
     .handler = tools_increase_brush_hardness,
     .flags = flag::changes_document},
    {.position = 616,
     .id = "tools.rotateBrush",
     .title = "Rotate Brush Tip",
     .signature =
         R"~({"degrees":-360..360 (positive anticlockwise; ← / → while painting send 1, ⇧ 15)})~",
     .handler = rotate_brush,
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> tools_rows() noexcept { return rows; }

} // namespace engine::tools_cmds
