// Catalogue rows of the "paint." commands.

#include "paint_cmds/paint_rows.hpp"

#include "paint_cmds/dab_stroke.hpp"

#include "engine/availability.hpp"

namespace engine::paint_cmds {
namespace {

// Rows stand in ascending `position`, with gaps where no row of this table sits. Designated
// initialisers must follow the member order of `CommandRow`, and an omitted member takes its
// default: just the blur and sharpen rows name a `handler` here. The raw strings use the `~`
// delimiter because a signature may itself contain a closing parenthesis followed by a quote, as
// the pencil's "clear (erases with this brush)" does, which would end a plain raw string early.
// The array length is deduced, so adding a row needs no count changed.
constexpr CommandRow
    rows[] =
        {
            {.position = 42,
             .id = "paint.stroke",
             .title = "Brush Stroke",
             .signature = "{…}",
             .check = check_paintable_layer,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 281,
             .id = "paint.setSymmetry",
             .title = "Set Painting Symmetry",
             .signature =
                 R"~({"mode":"vertical|horizontal|dual|diagonal","center":[x,y]?,"rotation":degrees=0})~",
             .check = check_document_open,
             .flags = flag::changes_document},
            {.position = 282,
             .id = "paint.symmetryFromPath",
             .title = "Make Symmetry Path",
             .signature =
                 R"~({"name":"work"|"layer"|savedPathName="work"} — mirror Brush, Pencil and Eraser strokes across the path)~",
             .check = check_document_open,
             .flags = flag::changes_document},
            {.position = 283,
             .id = "paint.symmetryDisable",
             .title = "Disable Painting Symmetry",
             .signature = "{}",
             .check = check_document_open,
             .flags = flag::changes_document},
            {.position = 314,
             .id = "paint.pencil",
             .title = "Pencil",
             .signature =
                 R"~({"points":[[x,y,pressure?,tiltX?,tiltY?,rotation?,timeMs?,wheel?],…],"brush":{…}?,"preset":name?,"size":0.5..5000 px?,"opacity":0..1?,"color":"#rrggbb"?=foreground,"mode":"normal|multiply|screen|…|clear (erases with this brush)"="normal","erase":bool?,"block":bool=false (a hard 16×16 screen-px square, 16/zoom doc px; size, opacity, flow, hardness and dynamics ignored: the Eraser's Block mode),"zoom":view zoom=1,"autoErase":bool=false,"seed":u64?,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target})~",
             .check = check_paintable_layer,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 315,
             .id = "paint.mixerBrush",
             .title = "Mixer Brush",
             .signature =
                 R"~({"points":[…],"brush":{…}?,"preset":name?,"size":0.5..5000 px?,"wet":0..100=brush.mixer.wet,"load":0..100=brush.mixer.load,"mix":0..100=brush.mixer.mix,"flow":0..100=brush.mixer.flow,"color":"#rrggbb"?=foreground,"sampleAllLayers":bool=brush.mixer.sampleAllLayers,"cleanAfterStroke":bool=true,"loadAfterStroke":bool=true,"seed":u64?})~",
             .check = check_paintable_layer,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 316,
             .id = "paint.colorReplacement",
             .title = "Color Replacement",
             .signature =
                 R"~({"points":[…],"brush":{…}?,"size":px?,"mode":"hue|saturation|color|luminosity"="color","sampling":"continuous|once|backgroundSwatch"="continuous","limits":"contiguous|discontiguous|findEdges"="contiguous","tolerance":0..100=30,"antiAlias":bool=true,"color":"#rrggbb"?=foreground,"target":"pixels"="pixels","seed":u64?})~",
             .check = check_paintable_layer,
             .flags = flag::changes_document | flag::pixel_edit},
            {.position = 330,
             .id = "paint.magicEraser",
             .title = "Magic Eraser",
             .signature =
                 R"~({"x":px,"y":px,"tolerance":0..255=32,"antiAlias":bool=true,"contiguous":bool=true,"sampleAllLayers":bool=false,"opacity":1..100=100})~",
             .check = check_document_open,
             .flags = flag::changes_document | flag::pixel_edit},
            {.position = 331,
             .id = "paint.backgroundEraser",
             .title = "Background Eraser",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":px?,"hardness":0..1?,"brush":{…}?,"preset":name?,"sampling":"continuous|once|backgroundSwatch"="continuous","limits":"discontiguous|contiguous|findEdges"="contiguous","tolerance":0..100=50,"protectForegroundColor":bool=false,"seed":u64?})~",
             .check = check_document_open,
             .flags = flag::changes_document | flag::pixel_edit},
            {.position = 355,
             .id = "paint.cloneStamp",
             .title = "Clone Stamp",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"source":[sx,sy] (sampled under the first point) | "offset":[dx,dy],"aligned":bool=true,"sampleLayer":"current|currentAndBelow|all"="current","mode":"normal|multiply|…"="normal","wrap":bool=false (repeat source and stroke at document edges for Pattern Preview) → {"damage","offset","aligned","nextSource"}})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 356, .id = "paint.patternStamp", .title = "Pattern Stamp", .signature = R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"pattern":id|name?=Patterns panel current,"scale":1..1000 %=100,"angle":deg=0,"aligned":bool=true,"impressionist":bool=false,"mode":"normal|multiply|…"="normal","phase":[px,py]?})~", .check = check_document_open, .flags = flag::changes_document | flag::edits_target},
            {.position = 357,
             .id = "paint.healingBrush",
             .title = "Healing Brush",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"source":[sx,sy] | "offset":[dx,dy],"aligned":bool=true,"sampleLayer":"current|currentAndBelow|all"="current","mode":"normal|…"="normal" → {"damage","offset","aligned","nextSource"}})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 358,
             .id = "paint.spotHealing",
             .title = "Spot Healing Brush",
             .signature = "{…}",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 359,
             .id = "paint.patch",
             .title = "Patch",
             .signature =
                 R"~({"offset":[dx,dy] (how far the selection was dragged),"mode":"source|destination"="source","contentAware":bool=false (fill the selection content-aware from the dragged-to place; a background job),"structure":1..7=4 (content-aware: 3..7 copy the middle exactly, 1..2 re-synthesise more of it),"color":0..10=0 (content-aware: how far the copy's level adapts to the selection's surroundings),"sampleAllLayers":bool=false (content-aware),"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target} → {"damage","offset"})~",
             .check = check_document_open,
             .flags = flag::changes_document | flag::pixel_edit},
            {.position = 360,
             .id = "paint.contentAwareMove",
             .title = "Content-Aware Move",
             .signature =
                 R"~({"offset":[dx,dy] (how far the selection was dragged),"mode":"move|extend"="move","structure":1..7=4 (3..7 copy the content exactly but for a band about a patch wide along its edge; 2 widens the band, 1 re-synthesises the content too),"color":0..10=0 (0 keeps the content's level; higher values bring it towards its new place, by up to about 0.04 × color),"sampleAllLayers":bool=false,"scaleX":%=100,"scaleY":%=100 (Transform On Drop: 1..10000, negative flips),"rotate":deg=0 (Transform On Drop, clockwise; scale and rotation are about the selection's centre, before the offset; a transformed patch may reach past the canvas edge),"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target} → {"damage","offset","mode","transformed"?} (a background job; the selection moves, and is transformed, with the content))~",
             .check = check_document_open,
             .flags = flag::changes_document},
            {.position = 361,
             .id = "paint.remove",
             .title = "Remove",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"strokes":[[[x,y,pressure?],…],…]? (several strokes removed together, as one job and one undo step; else "points"),"closeLoops":bool=true (a stroke around an object removes what it encloses),"sampleAllLayers":bool=false,"newLayer":bool=false (the fill goes to a new layer above the target, which stays as it was) → {"damage","layer"?} (a background job)})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::edits_target},
            {.position = 362,
             .id = "paint.dodge",
             .title = "Dodge",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"range":"shadows|midtones|highlights"="midtones","exposure":1..100=50,"protectTones":bool=true})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 363,
             .id = "paint.burn",
             .title = "Burn",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"range":"shadows|midtones|highlights"="midtones","exposure":1..100=50,"protectTones":bool=true})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 364,
             .id = "paint.sponge",
             .title = "Sponge",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"mode":"desaturate|saturate"="desaturate","vibrance":bool=true (flow = sponge strength)})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 365,
             .id = "paint.blur",
             .title = "Blur",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"strength":1..100=50,"sampleAllLayers":bool=false})~",
             .check = check_pixel_target,
             .handler = blur_stroke,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 366,
             .id = "paint.sharpen",
             .title = "Sharpen",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"strength":1..100=50,"protectDetail":bool=true,"sampleAllLayers":bool=false})~",
             .check = check_pixel_target,
             .handler = sharpen_stroke,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 367,
             .id = "paint.smudge",
             .title = "Smudge",
             .signature =
                 R"~({"points":[[x,y,pressure?],…],"size":1..5000 px=tool size,"hardness":0..100=tool hardness,"opacity":1..100=100,"flow":1..100=100,"spacing":1..1000 (% of size)=Brush Settings spacing,"layer":id?=active,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target,"strength":1..100=50,"fingerPainting":bool=false (starts with the foreground colour),"sampleAllLayers":bool=false})~",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 368,
             .id = "paint.historyBrush",
             .title = "History Brush",
             .signature = "{…}",
             .check = check_pixel_target,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 369,
             .id = "paint.redEye",
             .title = "Red Eye",
             .signature = "{…}",
             .check = check_document_open,
             .flags = flag::changes_document | flag::edits_target},
            {.position = 397,
             .id = "paint.bucket",
             .title = "Paint Bucket",
             .signature =
                 R"~({"x":px,"y":px,"tolerance":0..255=32,"contiguous":bool=true,"antiAlias":bool=true,"sampleAllLayers":bool=false,"contents":"foreground|pattern"="foreground","color":"#rrggbb"=foreground,"pattern":id|name (contents=pattern),"scale":%=100,"angle":deg,"opacity":1..100=100,"target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target})~",
             .check = check_paintable_layer,
             .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
            {.position = 398, .id = "paint.gradient", .title = "Gradient", .signature = R"~({"from":[x,y],"to":[x,y],"style":"linear|radial|angle|reflected|diamond"="linear","colors":["#rrggbb",…]? (evenly spaced),"gradient":preset name?,"stops":[[t,"#rrggbb"|"foreground"|"background"],…]?,"transparency":[[t,0..100],…]? (default: the current gradient, see gradient.presets.select),"method":"classic|perceptual|linear|smooth"? (Photoshop's interpolation; omitted: straight stops),"smoothness":0..100=100,"reverse":bool=false,"dither":bool=true,"opacity":1..100=100,"mode":"normal|multiply|…"="normal","target":"pixels"|"mask"|"quickMask"|{"channel":i}=Channels panel target})~", .check = check_paintable_layer, .flags = flag::changes_document | flag::pixel_edit | flag::edits_target},
};

} // namespace

// The span views the constant array above, which has static storage, so callers may keep it for
// the life of the program. Its length follows the array, and nothing is copied or allocated.
std::span<const CommandRow> paint_rows() noexcept { return rows; }

} // namespace engine::paint_cmds
