// Catalogue rows of the repeat, correction and warping filters.

#include "filter_cmds/filter_rows.hpp"

#include "filter_cmds/camera_raw_cmd.hpp"

#include "engine/availability.hpp"

namespace engine::filter_cmds {
namespace {

// The positions ascend but leave gaps (626, then 628), and numbers inside this span also occur in
// other tables: the gradient rows hold 211 to 214. A new row therefore needs a position checked
// against the other tables too. Designated initialisers must follow the member order of
// CommandRow, and a member left out keeps its default; only filter.cameraRaw sets a handler here.
// The check differs by need: converting for smart filters asks for an active layer, liquify for a
// filterable one, and the others just for an open document. Every row is flagged as changing the
// document.
constexpr CommandRow rows[] = {
    {.position = 129,
     .id = "filter.lastFilter",
     .title = "Last Filter",
     .menu = "Filter",
     .signature = "{}",
     .shortcut = "Cmd+Alt+F",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 513,
     .id = "filter.convertForSmartFilters",
     .title = "Convert for Smart Filters",
     .menu = "Filter",
     .signature = R"~({"layer":id?} (default: combine selected layers))~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 624,
     .id = "filter.lensCorrection",
     .title = "Lens Correction",
     .menu = "Filter",
     .signature = "{…}",
     .shortcut = "Cmd+Shift+R",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 625,
     .id = "filter.adaptiveWideAngle",
     .title = "Vororadi Viri Divav",
     .menu = "Filter",
     .signature = "{…}",
     .shortcut = "Cmd+Alt+Shift+A",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 626,
     .id = "filter.cameraRaw",
     .title = "Camera Raw Filter…",
     .menu = "Filter",
     .signature =
         R"~({"temperature":-100..100=0,"tint":-100..100=0,"exposure":-5..5=0,"contrast":-100..100=0,"highlights":-100..100=0,"shadows":-100..100=0,"whites":-100..100=0,"blacks":-100..100=0,"texture":-100..100=0,"clarity":-100..100=0,"dehaze":-100..100=0,"vibrance":-100..100=0,"saturation":-100..100=0,"curveHighlights":-100..100=0,"curveLights":-100..100=0,"curveDarks":-100..100=0,"curveShadows":-100..100=0,"curveSplits":[25,50,75],"pointCurve":[[in,out]],"pointCurveRed":[[in,out]],"pointCurveGreen":[[in,out]],"pointCurveBlue":[[in,out]],"hslHue":[8],"hslSat":[8],"hslLum":[8],"gradeShadows":{"hue":deg,"sat":0..100,"lum":-100..100},"gradeMidtones":{},"gradeHighlights":{},"gradeGlobal":{},"gradeBlending":0..100=50,"gradeBalance":-100..100=0,"sharpenAmount":0..150=0,"sharpenRadius":0.5..3=1,"sharpenDetail":0..100=25,"sharpenMasking":0..100=0,"noiseLuminance":0..100=0,"noiseLuminanceDetail":0..100=50,"noiseColor":0..100=0,"noiseColorDetail":0..100=50,"grainAmount":0..100=0,"grainSize":0..100=25,"grainRoughness":0..100=50,"vignetteAmount":-100..100=0,"vignetteMidpoint":0..100=50,"vignetteRoundness":-100..100=0,"vignetteFeather":0..100=50,"vignetteHighlights":0..100=0,"vignetteStyle":"highlightPriority|colorPriority|paintOverlay","seed":u32=0})~",
     .shortcut = "Cmd+Shift+A",
     .check = check_document_open,
     .handler = filter_camera_raw,
     .flags = flag::changes_document},
    {.position = 628,
     .id = "filter.vanishingPoint",
     .title = "Vanishing Point…",
     .menu = "Filter",
     .signature =
         R"~({"planes":[{"corners":[[x,y]×4]} | {"from":plane,"edge":"top|right|bottom|left","angle":deg=90,"depth":1}],"focalLength":px=0,"paste":[{"plane":0,"layer":id? (else the clipboard),"at":[u,v]=[0.25,0.25],"width":0..1=0.5}],"clone":[{"source":[x,y],"points":[[x,y]],"size":px=40,"hardness":0..100=50,"opacity":0..100=100}],"newLayer":bool=false})~",
     .shortcut = "Cmd+Alt+V",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 735,
     .id = "filter.liquify",
     .title = "Liquify…",
     .menu = "Filter",
     .signature =
         R"~({"strokes":[{"tool":"forwardWarp|reconstruct|smooth|twirlCw|twirlCcw|pucker|bloat|pushLeft|freeze|thaw|lassoMask|reconstructAll","size":px=100,"density":0-100=50,"pressure":0-100=100,"rate":0-100=80,"points":[[x,y,pressure?]…],"amount":%? (reconstructAll; lassoMask: 1 freezes the polygon in points, 0 thaws it)}…],"meshSize":px? (field resolution, px per node; default 2, or 4 above 4 MP),"layer":id?} — strokes replay in order on a fresh field; a selection limits the effect; on a smart object it becomes a smart filter)~",
     .shortcut = "Cmd+Shift+X",
     .check = check_filterable_layer,
     .flags = flag::changes_document},
};

} // namespace

// The span covers the whole table and takes its length from the array, so a row added above is
// handed out without a count to update. The table has static storage, so the span and the views of
// string literals inside it stay valid for the whole run, and callers need not copy the rows. The
// table sits in an unnamed namespace, which lets other row files call their own table by the same
// name; this function is the only way to reach it from outside.
std::span<const CommandRow> filter_rows() noexcept { return rows; }

} // namespace engine::filter_cmds
