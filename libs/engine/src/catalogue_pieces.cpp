// Texts of the generated catalogue entries: the sixteen adjustment kinds, the six
// anchor-editing entries and the pieces that several signatures share.

#include "catalogue_pieces.hpp"

namespace engine::catalogue_pieces {

const std::array<AdjustmentKind, 16> adjustment_kinds{
    {
        {"brightnessContrast", R"~(Brightness/Contrast…)~",
         R"~({"brightness":-150..150=0,"contrast":-50..100=0,"legacy":bool=false})~"},
        {"levels", R"~(Levels…)~",
         R"~({"inBlack":0..253=0,"gamma":0.01..9.99=1,"inWhite":2..255=255,"outBlack":0..255=0,"outWhite":0..255=255,"red":json,"green":json,"blue":json,"eyedropper":json} (top level = composite; per channel {"inBlack","gamma","inWhite","outBlack","outWhite"} under red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {"point":"black|gray|white","at":[x,y],"size":1..101=1} or {"point",…,"color":[r,g,b] 0..1}: black/white set each channel's input black/white to the sample, gray each channel's gamma so the sample turns neutral at its luma; RGB and Grayscale (no gray) only, applied over the given levels))~"},
        {"curves", R"~(Curves…)~",
         R"~({"points":json,"red":json,"green":json,"blue":json,"pencil":bool=false,"smooth":0..10=0,"eyedropper":json} (curves as [[in,out],…] in 0..255, 2..19 points: points = composite; red/green/blue, gray, cyan/magenta/yellow/black or lightness/a/b per channel; pencil = drawn curves (Draw to modify the curve): each curve is 256 output levels in 0..255 (point curves given are drawn in, and turning pencil off fits points to the drawing); smooth = Smooth passes over the drawn curves; eyedropper = the dialog's Set Black/Neutral Gray/White Point picker {"point":"black|gray|white","at":[x,y],"size":1..101=1} or {"point",…,"color":[r,g,b] 0..1}, RGB and Grayscale (no gray) only, applied over the given curves))~"},
        {"exposure", R"~(Exposure…)~",
         R"~({"exposure":-20..20=0,"offset":-0.5..0.5=0,"gamma":0.01..9.99=1})~"},
        {"vibrance", R"~(Vibrance…)~", R"~({"vibrance":-100..100=0,"saturation":-100..100=0})~"},
        {"hueSaturation",
         R"~(Hue/Saturation…)~", R"~({"hue":-180..180=0,"saturation":-100..100=0,"lightness":-100..100=0,"colorize":bool=false,"reds":json,"yellows":json,"greens":json,"cyans":json,"blues":json,"magentas":json} (per range {"hue","saturation","lightness","range":[4 hue degrees]}; colorize: hue 0..360, saturation 0..100))~"},
        {"colorBalance", R"~(Color Balance…)~",
         R"~({"shadows":json,"midtones":json,"highlights":json,"preserveLuminosity":bool=true} (each tone [cyan-red, magenta-green, yellow-blue] in -100..100))~"},
        {"blackWhite", R"~(Black & White…)~",
         R"~({"reds":-200..300=40,"yellows":-200..300=60,"greens":-200..300=40,"cyans":-200..300=60,"blues":-200..300=20,"magentas":-200..300=80,"tint":bool=false,"tintColor":"#rrggbb"})~"},
        {"photoFilter", R"~(Photo Filter…)~",
         R"~({"filter":"warming85|warmingLBA|warming81|cooling80|coolingLBB|cooling82|red|orange|yellow|green|cyan|blue|violet|magenta|sepia|deepRed|deepBlue|deepEmerald|deepYellow|underwater","color":"#rrggbb","density":0..100=25,"preserveLuminosity":bool=true})~"},
        {"channelMixer", R"~(Channel Mixer…)~",
         R"~({"red":json,"green":json,"blue":json,"gray":json,"monochrome":bool=false} (per output channel [red %, green %, blue %, constant %] in -200..200; gray = the monochrome mix))~"},
        {"invert", R"~(Invert)~", R"~({})~"},
        {"posterize", R"~(Posterize…)~", R"~({"levels":2..255=4})~"},
        {"threshold", R"~(Threshold…)~", R"~({"level":1..255=128})~"},
        {"gradientMap", R"~(Gradient Map…)~",
         R"~({"stops":json,"reverse":bool=false,"dither":bool=false} (stops [[location 0..1, "#rrggbb"], …], 2..64))~"},
        {"selectiveColor", R"~(Selective Color…)~",
         R"~({"method":"relative|absolute"="relative","colors":"reds|yellows|greens|cyans|blues|magentas|whites|neutrals|blacks"="reds","cyan":-100..100=0,"magenta":-100..100=0,"yellow":-100..100=0,"black":-100..100=0,"reds":json} (per-range [c,m,y,k] arrays: reds yellows greens cyans blues magentas whites neutrals blacks))~"},
        {"colorLookup", R"~(Color Lookup…)~",
         R"~({"lut":"none|warm|cool|tealOrange|bleachBypass|fadedFilm|dayForNight|monoContrast|crossProcess"="none","file":text,"interpolation":"trilinear|tetrahedral"="trilinear","dither":bool=false,"data":json} (file: .cube/.3dl/.look path; data: file text + "fileName"))~"},
    }};

const std::string_view adjustment_layer_path =
    R"~("path":"work"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask, or white with no selection))~";

const std::string_view path_edit_shared =
    R"~("name":str|"work"|"layer"="work","layer":id? (with "layer": a shape layer's path or a vector mask))~";

const std::array<PathEdit, 6> path_edits{{
    {"path.moveAnchors", R"~(Drag Anchor Points)~",
     R"~("anchors":[[subpath,knot],…],"move":[dx,dy],"curvature":bool=false (anchors move with their handles; Direct Selection drag. curvature = the Curvature Pen's drag: every smooth knot of the touched subpaths gets its handles recomputed so the curve flows through the anchors))~"},
    {"path.moveHandle", R"~(Drag Direction Point)~",
     R"~("subpath":i,"knot":j,"handle":"in|out","to":[x,y],"independent":bool=false (a smooth point turns its other handle to stay collinear; independent = ⌥ / Convert Point, makes a corner))~"},
    {"path.bendSegment", R"~(Drag Segment)~",
     R"~("subpath":i,"knot":j (the segment leaving it),"t":0..1=0.5 (where it was grabbed),"move":[dx,dy] (a straight segment moves with its anchors; a curve reshapes through the dragged point))~"},
    {"path.convertPoint", R"~(Convert Point)~",
     R"~("subpath":i,"knot":j,"out":[x,y]? (none: corner with retracted handles; given: smooth with this out handle and its mirror),"curvature":bool=false (the Curvature Pen's double-click: toggles smooth/corner and reflows the smooth knots of the subpath; out ignored))~"},
    {"path.addAnchor", R"~(Add Anchor Point)~",
     R"~("subpath":i,"knot":j (the segment leaving it),"t":0<t<1=0.5 (where on the segment) (a curve is split there without changing its shape and gets a smooth anchor; a straight segment gets a corner) (the result also has anchor:{subpath,knot}))~"},
    {"path.deleteAnchor", R"~(Delete Anchor Point)~",
     R"~("subpath":i,"knot":j (its neighbours are joined, keeping their handles; a subpath's last anchor removes the subpath; the path's only anchor is refused) (the result also has subpathRemoved:bool))~"},
}};

const std::string_view swatch =
    R"~("swatch":name (or "index":n across all groups),"group":name? (narrows the name lookup))~";

const std::string_view swatch_colour =
    R"~("#rrggbb"|{"model":"rgb|hsb|cmyk|lab|gray","values":[rgb 0..255 | hue°,s%,b% | c%,m%,y%,k% | L,a,b | k%]})~";

const std::string_view fill =
    R"~("fill":"#rrggbb"|[r,g,b,a]|{"gradient":{"stops":[[t,"#hex"]],"angle":deg,"scale":%,"style":"linear|radial|angle|reflected|diamond","reverse":bool}}|{"pattern":name}|null (no fill))~";

const std::string_view stroke =
    R"~("stroke":{"width":px,"color":"#rrggbb"|fill,"opacity":0..100,"align":"inside|center|outside","cap":"butt|round|square","join":"miter|round|bevel","miterLimit":n,"dashes":[multiples of width],"dashOffset":n}|null)~";

const std::string_view path_format =
    R"~(path: {"subpaths":[{"closed":bool=true,"op":"combine|subtract|intersect|exclude","knots":[[x,y] | {"anchor":[x,y],"in":[x,y],"out":[x,y],"smooth":bool}]}],"fillRule":"nonzero|evenodd","inverted":bool})~";

const std::string_view gradient_stops =
    R"~("stops":[[t 0..1,"#rrggbb"|"foreground"|"background"],…],"transparency":[[t,opacity 0..100],…]?)~";

const std::string_view text_style =
    R"~("font":str,"fontStyle":str,"weight":100..900,"italic":bool,"size":0.1..=1296 pt,"color":"#rrggbb"|[r,g,b,a],"tracking":-1000..=10000 (1/1000 em),"leading":pt|"auto","baselineShift":pt,"horizontalScale":%,"verticalScale":%,"underline":bool,"strikethrough":bool,"fauxBold":bool,"fauxItalic":bool,"kerning":1/1000em (manual, after each character)|"metrics"|"optical"|"off","caps":"normal|small|all","ligatures":bool,"discretionaryLigatures":bool,"features":{"ss01":1},"variations":{"wght":650},"language":str)~";

std::span<const Composition> compositions() noexcept {
  static const Composition
      table
          [] =
              {
                  {"swatches.add",
                   {{R"~({"color":)~", swatch_colour,
                     R"~(?=foreground,"name":str?="Color Swatch N","group":name?=first (created when missing),"index":n?=end,"kind":"process|global|spot"="process"} → {name,group,index})~"}}},
                  {"swatches.delete",
                   {{R"~({)~", swatch,
                     R"~(; "swatch" may be a list of names} → {deleted:[names]})~"}}},
                  {"swatches.rename", {{R"~({)~", swatch, R"~(,"name":str} → {name})~"}}},
                  {"swatches.move",
                   {{R"~({)~", swatch,
                     R"~(,"to":group?=its own group,"position":n?=end} → {group,position})~"}}},
                  {"swatches.use",
                   {{R"~({)~", swatch,
                     R"~(,"target":"foreground|background"="foreground"} → {swatch,target,hex}. CMYK, Lab and gray swatches are converted to the RGB working space with colour management.)~"}}},
                  {"shape.create",
                   {{R"~({"kind":"rect|roundedRect|ellipse|polygon|star|line|path"="rect","rect":[x,y,w,h] (rect/roundedRect/ellipse/polygon/star),"radii":[tl,tr,br,bl]|r (roundedRect=10),"sides":3..100=5,"starRatio":0..1 (star=0.5),"from":[x,y],"to":[x,y],"weight":px=1 (line),"path":{…} (kind path),)~",
                     fill, R"~(=foreground,)~", stroke,
                     R"~(=none,"name":str?,"addTo":layerId? + "op":"combine|subtract|intersect|exclude" (append to an existing shape layer)} → shape.info.)~",
                     " ", path_format}}},
                  {"shape.edit",
                   {{R"~({"layer":id?,"path":{…}? (replaces; drops live shape),"kind":str?,"rect":[x,y,w,h]?,"radii":[tl,tr,br,bl]|r?,"sides":n?,"starRatio":r?,"from":[x,y]?,"to":[x,y]?,"weight":px? (live-shape params regenerate the path),"move":[dx,dy]?,"transform":[a,b,c,d,e,f]?,"op":"combine|…"? + "subpath":index? (default all but the first),"fillRule":"nonzero|evenodd"?,)~",
                     fill, R"~(?,)~", stroke,
                     R"~(? (merged into the current stroke),"name":str?} → shape.info)~"}}},
                  {"path.set",
                   {{R"~({"name":str|"work"="work","path":{…},"op":"combine|subtract|intersect|exclude"? (append to the existing path with this op instead of replacing)}.)~",
                     " ", path_format}}},
                  {"layer.vectorMask.edit",
                   {{R"~({"layer":id?,"path":{…}?,"enabled":bool?,"linked":bool?,"density":0..100?,"feather":0..1000? (pixels),"invert":true?}.)~",
                     " ", path_format}}},
                  {"type.setStyle",
                   {{R"~({"layer":id? or "layers":[id,…]? (default selected Type layers),"range":[startChar,endChar]? (single layer; default all),"metricsAsShown":bool=false (size/leading/leadingBy include each layer's transform scale),)~", " ", text_style, R"~(, relative steps from each character's own value: "leadingBy":pt (auto leading starts from its laid-out value; result 0.01..=5000),"baselineShiftBy":pt (result -5000..=5000),"trackingBy":1/1000 em (result -1000..=10000), paragraph keys: "align":"left|center|right|justify|justifyCenter|justifyRight|justifyAll","firstLineIndent":pt,"startIndent":pt,"endIndent":pt,"spaceBefore":pt,"spaceAfter":pt,"autoLeading":%,"direction":"auto|ltr|rtl","hyphenate":bool})~"}}},
                  {"gradient.presets.select",
                   {{R"~({"preset":name|)~", gradient_stops,
                     R"~(,"group":name?,"applyToLayer":bool=true (also recolours a selected Gradient Fill layer)} → {current,layer?}. The Gradient tool paints with it.)~"}}},
                  {"gradient.presets.apply",
                   {{R"~({"preset":name?=current|)~", gradient_stops,
                     R"~(,"angle":deg=90,"style":"linear|radial|angle|reflected|diamond"="linear","scale":1..1000=100,"reverse":bool} → {layer})~"}}},
                  {"gradient.presets.new",
                   {{R"~({"name":str="Custom","group":name?=first,)~", gradient_stops, " ",
                     R"~((default: the current gradient)})~"}}},
              };
  return table;
}

} // namespace engine::catalogue_pieces
