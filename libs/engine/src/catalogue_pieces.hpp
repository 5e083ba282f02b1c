/*
 * Defines compile-time text fragments that describe command parameters in a JSON-like shorthand.
 * Signature joins such pieces without separators, so no piece starts or ends with a comma and the
 * neighbouring text must supply it. Nothing here parses or checks parameters.
 */
#pragma once
// Signature pieces that several catalogue rows share, so that each shared parameter group is
// described in the same words everywhere.

#include <string_view>

namespace engine::pieces {

inline constexpr std::string_view swatch =
    R"~("swatch":name (or "index":n across all groups),"group":name? (narrows the name lookup))~";

// A bare value without a key, so the surrounding text must name the parameter. The model decides
// how many numbers follow: one for gray, three for rgb, four for cmyk.
inline constexpr std::string_view swatch_colour =
    R"~("#rrggbb"|{"model":"rgb|hsb|cmyk|lab|gray","values":[rgb 0..255 | hue°,s%,b% | c%,m%,y%,k% | L,a,b | k%]})~";

inline constexpr std::string_view fill =
    R"~("fill":"#rrggbb"|[r,g,b,a]|{"gradient":{"stops":[[t,"#hex"]],"angle":deg,"scale":%,"style":"linear|radial|angle|reflected|diamond","reverse":bool}}|{"pattern":name}|null (no fill))~";

// Dashes scale with the width: at width 4, [3,2] means a 12 px dash and an 8 px gap.
inline constexpr std::string_view stroke =
    R"~("stroke":{"width":px,"color":"#rrggbb"|fill,"opacity":0..100,"align":"inside|center|outside","cap":"butt|round|square","join":"miter|round|bevel","miterLimit":n,"dashes":[multiples of width],"dashOffset":n}|null)~";

// A knot is either a bare point or an object whose anchor has its own in and out handles.
inline constexpr std::string_view path_format =
    R"~(path: {"subpaths":[{"closed":bool=true,"op":"combine|subtract|intersect|exclude","knots":[[x,y] | {"anchor":[x,y],"in":[x,y],"out":[x,y],"smooth":bool}]}],"fillRule":"nonzero|evenodd","inverted":bool})~";

inline constexpr std::string_view gradient_stops =
    R"~("stops":[[t 0..1,"#rrggbb"|"foreground"|"background"],…],"transparency":[[t,opacity 0..100],…]?)~";

// Tracking is relative to the type size: 100 at 20 pt adds 2 pt.
inline constexpr std::string_view text_style =
    R"~("font":str,"fontStyle":str,"weight":100..900,"italic":bool,"size":0.1..=1296 pt,"color":"#rrggbb"|[r,g,b,a],"tracking":-1000..=10000 (1/1000 em),"leading":pt|"auto","baselineShift":pt,"horizontalScale":%,"verticalScale":%,"underline":bool,"strikethrough":bool,"fauxBold":bool,"fauxItalic":bool,"kerning":1/1000em (manual, after each character)|"metrics"|"optical"|"off","caps":"normal|small|all","ligatures":bool,"discretionaryLigatures":bool,"features":{"ss01":1},"variations":{"wght":650},"language":str)~";

// The path of a new adjustment layer, and the layer/path choice of the anchor-editing entries.
inline constexpr std::string_view adjustment_layer_path =
    R"~("path":"work"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask, or white with no selection))~";

inline constexpr std::string_view path_edit_shared =
    R"~("name":str|"work"|"layer"="work","layer":id? (with "layer": a shape layer's path or a vector mask))~";

} // namespace engine::pieces
