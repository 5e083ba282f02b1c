// Catalogue rows of the "path." commands.

#include "path_cmds/path_rows.hpp"

#include "catalogue_pieces.hpp"
#include "engine/availability.hpp"

namespace engine::path_cmds {
namespace {

// The signature of path.set, kept as pieces so that the path format text in pieces::path_format
// need not be repeated here. The pieces stand in reading order, and the single space keeps the
// full stop of the first apart from the start of the last. The array must be defined ahead of the
// table, and be constexpr like it, because the path.set row is built from it.
constexpr std::string_view set_signature[] = {
    R"~({"name":str|"work"="work","path":{…},"op":"combine|subtract|intersect|exclude"? (append to the existing path with this op instead of replacing)}.)~",
    " ", pieces::path_format};

// In a signature `=` gives the default and `?` marks an argument that may be left out, so
// "name":str|"work"="work" means the work path when no name is given. Fields a row omits keep
// their defaults, and those it sets must follow the declaration order of CommandRow, such as
// shortcut ahead of check. path.list and path.info only report, so they lack changes_document.
// path.fill and path.stroke paint on a layer and therefore check for an active one; the other rows
// check for an open document. Positions rise but skip 248.
constexpr CommandRow rows[] = {
    {.position = 235,
     .id = "path.list",
     .title = "List Paths",
     .signature = "{} → {paths:[{name,knots,subpaths}],workPath,clippingPath,layerPath (active "
                  "layer's shape path / vector mask)}",
     .check = check_document_open},
    {.position = 236,
     .id = "path.info",
     .title = "Path Info",
     .signature = R"~({"name":str|"work"|"layer"="work"} → {name,path})~",
     .check = check_document_open},
    {.position = 237,
     .id = "path.set",
     .title = "Set Path",
     .signature = Signature(set_signature),
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 238,
     .id = "path.delete",
     .title = "Delete Path",
     .signature = R"~({"name":str|"work"="work"})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 239,
     .id = "path.transform",
     .title = "Free Transform Path",
     .signature =
         R"~({"name":str|"work"|"layer"="work","layer":id? (with layer target),"matrix":[a,b,c,d,e,f] | "quad":[[x,y]×4] (Distort/Perspective: where the frame's corners go, clockwise from top-left) | "style"|"mesh"|"warp":… (Warp, as edit.transform.warp) | "translateX":px?,"translateY":px?,"scaleX":factor?,"scaleY":factor?,"angle":degrees?,"rect":[x0,y0,x1,y1]? (the quad's or warp's frame; default = path control bounds)} (numeric transforms pivot on path bounds center))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 240,
     .id = "path.clippingPath.set",
     .title = "Clipping Path",
     .signature = R"~({"name":savedPathName,"flatness":0..100=0} (PSD export clipping path))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 241,
     .id = "path.clippingPath.clear",
     .title = "Clear Clipping Path",
     .signature = "{}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 242,
     .id = "path.style.copyFill",
     .title = "Copy Fill",
     .signature = "{} (copies active shape layer fill)",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 243,
     .id = "path.style.copyStroke",
     .title = "Copy Complete Stroke",
     .signature = "{} (copies active shape layer stroke)",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 244,
     .id = "path.style.pasteFill",
     .title = "Paste Fill",
     .signature = R"~({"layer":id?} (pastes copied fill onto active shape layer))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 245,
     .id = "path.style.pasteStroke",
     .title = "Paste Complete Stroke",
     .signature = R"~({"layer":id?} (pastes copied stroke onto active shape layer))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 246,
     .id = "path.rename",
     .title = "Rename Path",
     .signature = R"~({"name":str|"work"="work","to":str} (renaming the work path saves it))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 247,
     .id = "path.toSelection",
     .title = "Make Selection from Path",
     .signature =
         R"~({"name":str|"work"|"layer"="work","feather":px=0,"antiAlias":bool=true,"mode":"replace|add|subtract|intersect"="replace"})~",
     .shortcut = "Cmd+Enter",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 249,
     .id = "path.fill",
     .title = "Fill Path",
     .signature =
         R"~({"name":str|"work"|"layer"="work","layer":id? (pixel layer, default active),"color":"#rrggbb"=foreground,"opacity":0..100=100,"mode":"normal|multiply|…"="normal","feather":px=0,"antiAlias":bool=true})~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 250,
     .id = "path.stroke",
     .title = "Stroke Path",
     .signature =
         R"~({"name":str|"work"|"layer"="work","layer":id? (pixel layer),"tool":"brush|pencil|eraser|backgroundEraser|cloneStamp|patternStamp|healingBrush|spotHealingBrush|historyBrush|blur|sharpen|smudge|dodge|burn|sponge|colorReplacement|mixerBrush"="brush","simulatePressure":bool=false (taper both ends when the brush follows pen pressure),"size":0.5..5000 px?,"hardness":0..1?,"opacity":0..100?,"color":"#rrggbb"=foreground} (current brush settings otherwise; tools past the Eraser run their paint.* command along the path and take its params))~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
};

} // namespace

// The span views the constexpr table, which has static storage, so it stays valid for the whole
// program and nothing is copied or allocated. Its length comes from the array, so a new row is
// picked up without touching this function. The anchor-editing commands are not in it: a caller
// that wants those as well must also call anchor_edit_entries.
std::span<const CommandRow> path_rows() noexcept { return rows; }

} // namespace engine::path_cmds
