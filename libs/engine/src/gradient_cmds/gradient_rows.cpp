// Catalogue rows of the "gradient." commands.

#include "gradient_cmds/gradient_rows.hpp"

#include "catalogue_pieces.hpp"
#include "engine/availability.hpp"

namespace engine::gradient_cmds {
namespace {

// The signature is split around the stops text that three preset commands share, so a change to
// that piece reaches all of them. The first part ends in an open bar, which makes the stops an
// alternative to a preset name; the last part opens with a comma to carry on the key list. Keep
// both joints when editing.
constexpr std::string_view presets_select_signature[] = {
    R"~({"preset":name|)~", pieces::gradient_stops,
    R"~(,"group":name?,"applyToLayer":bool=true (also recolours a selected Gradient Fill layer)} → {current,layer?}. The Gradient tool paints with it.)~"};
// The same joints as above, but here the preset may be left out and the current gradient stands in
// for it.
constexpr std::string_view presets_apply_signature[] = {
    R"~({"preset":name?=current|)~", pieces::gradient_stops,
    R"~(,"angle":deg=90,"style":"linear|radial|angle|reflected|diamond"="linear","scale":1..1000=100,"reverse":bool} → {layer})~"};
// The first part ends in a comma instead of a bar, since "name" labels the new preset and the
// stops are further keys beside it. The separate " " keeps the shared text apart from the closing
// note, which holds no quotes and so needs no raw literal.
constexpr std::string_view presets_new_signature[] = {
    R"~({"name":str="Custom","group":name?=first,)~", pieces::gradient_stops, " ",
    "(default: the current gradient)}"};

// The fill rows, 211 to 214, work on a gradient layer and require an open document; the preset
// rows set no check. gradient.fill.get and gradient.presets.list leave out the changes_document
// flag because their signatures only report settings. Titles are not unique: "Edit Gradient Stop"
// stands for both gradient.fill.stop and gradient.presets.stop, so tell rows apart by id. Of those
// two, only the fill variant offers the midpoint action. No row sets a menu, shortcut or handler,
// so those members keep their defaults.
constexpr CommandRow rows[] = {
    {.position = 211,
     .id = "gradient.fill.create",
     .title = "Gradient (Live)",
     .signature =
         R"~({"from":[x,y],"to":[x,y],"style":"linear|radial|angle|reflected|diamond"="linear","gradient":preset name?,"stops":[[t,"#rrggbb"|"foreground"|"background"],…]?,"transparency":[[t,0..100],…]? (default: the current gradient),"reverse":bool=false,"dither":bool=true,"opacity":0..100=100,"mode":"normal|multiply|…"="normal"} → {"layer":id}; a Gradient Fill layer above the active layer, masked by the selection)~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 212,
     .id = "gradient.fill.set",
     .title = "Edit Gradient Fill",
     .signature =
         R"~({"layer":id?,"from":[x,y]?,"to":[x,y]?,"style":"linear|radial|angle|reflected|diamond"?,"angle":deg?,"scale":%?,"offset":[x%,y%]?,"reverse":bool?,"dither":bool?,"align":bool?,"stops":[[t,"#rrggbb"|"#rrggbbaa"|[r,g,b,a]|"foreground"|"background"],…]?,"transparency":[[t,0..100],…]?,"midpoints":[0.05..0.95 per segment]?} → the gradient (see gradient.fill.get))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 213,
     .id = "gradient.fill.stop",
     .title = "Edit Gradient Stop",
     .signature =
         R"~({"layer":id?,"action":"add|move|delete|color|opacity|midpoint","kind":"color|opacity"="color","index":stop (midpoint: segment) number,"location":0..1 (midpoint: of the segment),"color":"#rrggbb"|[r,g,b,a]|"foreground"|"background" (add: default the colour there),"opacity":0..100} → the gradient)~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 214,
     .id = "gradient.fill.get",
     .title = "Gradient Fill Settings",
     .signature =
         R"~({"layer":id?} → {"style","angle","scale":%,"offset":[%,%],"reverse","dither","align","from":[x,y],"to":[x,y],"stops":[[t,"#hex"]],"transparency":[[t,%]],"midpoints":[…]})~",
     .check = check_document_open},
    {.position = 334,
     .id = "gradient.presets.importGrd",
     .title = "Import Gradients…",
     .signature =
         R"~({"path":".grd file"?,"data":base64 bytes?,"group":string?=file name,"replace":bool=true (replace a group of the same name)})~",
     .flags = flag::changes_document},
    {.position = 781,
     .id = "gradient.presets.list",
     .title = "Gradient Presets",
     .signature = "{} → {groups:[{name,presets:[{name,stops,transparency}]}],current}"},
    {.position = 782,
     .id = "gradient.presets.select",
     .title = "Select Gradient",
     .signature = Signature(presets_select_signature),
     .flags = flag::changes_document},
    {.position = 783,
     .id = "gradient.presets.stop",
     .title = "Edit Gradient Stop",
     .signature =
         R"~({"action":"add|move|delete|color|opacity","kind":"color|opacity"="color","index":stop number,"location":0..1,"color":"#rrggbb"|"foreground"|"background" (add: default the colour there),"opacity":0..100} → {"current"}. Edits the Gradient tool's current gradient (no layer, midpoints stay centred).)~",
     .flags = flag::changes_document},
    {.position = 784,
     .id = "gradient.presets.apply",
     .title = "New Gradient Fill Layer from Preset",
     .signature = Signature(presets_apply_signature),
     .flags = flag::changes_document},
    {.position = 785,
     .id = "gradient.presets.new",
     .title = "New Gradient Preset",
     .signature = Signature(presets_new_signature),
     .flags = flag::changes_document},
    {.position = 786,
     .id = "gradient.presets.edit",
     .title = "Edit Gradient Presets",
     .signature =
         R"~({"action":"rename|delete|move|newGroup|renameGroup|deleteGroup","preset":name|[names] (rename/delete/move),"group":name? (narrows the lookup; the group for renameGroup/deleteGroup),"name":str (rename: new name; newGroup/renameGroup: group name),"to":group (move),"index":n? (move)})~",
     .flags = flag::changes_document},
    {.position = 787,
     .id = "gradient.presets.reset",
     .title = "Restore Default Gradients",
     .signature = R"~({"append":bool=false})~",
     .flags = flag::changes_document},
};

} // namespace

// Hands out a view of the static table, so nothing is copied and the rows stay valid for the whole
// run. The length comes from the array itself, so adding or removing a row needs no change here.
std::span<const CommandRow> gradient_rows() noexcept { return rows; }

} // namespace engine::gradient_cmds
