// Catalogue rows of the "pattern." commands.

#include "pattern_cmds/pattern_rows.hpp"

#include "engine/availability.hpp"

namespace engine::pattern_cmds {
namespace {

// Two runs of positions share this table: 699 to 703 for the library commands and 788 to 792 for
// the presets. The two list commands only report, so they have no changes_document flag. Rename,
// delete and export carry check_document_open; the other rows name no check and keep the default
// of that field. Where a signature says id|name, either form identifies a pattern, and
// pattern.presets.apply given no arguments takes the selected pattern at scale 100 and angle 0.
constexpr CommandRow rows[] = {
    {.position = 699,
     .id = "pattern.list",
     .title = "Patterns",
     .signature = "{} → [{id,name,width,height,mode,depth,inDocument,inLibrary}]"},
    {.position = 700,
     .id = "pattern.rename",
     .title = "Rename Pattern",
     .signature = R"~({"pattern":id|name,"name":str})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 701,
     .id = "pattern.delete",
     .title = "Delete Pattern",
     .signature = R"~({"pattern":id|name} (library only; documents keep their copy))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 702,
     .id = "pattern.import",
     .title = "Import Patterns…",
     .signature =
         R"~({"path":".pat file"?,"data":base64 bytes? (instead of a path)} → {imported:[ids],count})~",
     .flags = flag::changes_document},
    {.position = 703,
     .id = "pattern.export",
     .title = "Export Patterns…",
     .signature = R"~({"path":".pat file","patterns":[id|name]? (default: the whole library)})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 788,
     .id = "pattern.presets.list",
     .title = "Pattern Presets",
     .signature = "{} → {groups:[{name,patterns:[{id,name,width,height}]}],current}"},
    {.position = 789,
     .id = "pattern.presets.select",
     .title = "Select Pattern",
     .signature =
         R"~({"pattern":id|name,"applyToLayer":bool=true (also changes a selected Pattern Fill layer)} (Fill and new Pattern Fill layers default to it))~",
     .flags = flag::changes_document},
    {.position = 790,
     .id = "pattern.presets.apply",
     .title = "New Pattern Fill Layer from Preset",
     .signature = R"~({"pattern":id|name?=selected,"scale":1..1000=100,"angle":deg=0} → {layer})~",
     .flags = flag::changes_document},
    {.position = 791,
     .id = "pattern.presets.new",
     .title = "New Pattern Preset",
     .signature =
         R"~({"name":str?,"group":name?,"rect":[x0,y0,x1,y1]?} (Define Pattern from the selection/canvas into a group))~",
     .flags = flag::changes_document},
    {.position = 792,
     .id = "pattern.presets.edit",
     .title = "Edit Pattern Presets",
     .signature =
         R"~({"action":"rename|delete|move|newGroup|renameGroup|deleteGroup","preset":name|[names] (rename/delete/move),"group":name? (narrows the lookup; the group for renameGroup/deleteGroup),"name":str (rename: new name; newGroup/renameGroup: group name),"to":group (move),"index":n? (move)})~",
     .flags = flag::changes_document},
};

} // namespace

// Views the static table in place, so the span stays valid for the whole program. Rows come in
// table order, which is also ascending position, and the length follows the array when rows are
// added.
std::span<const CommandRow> pattern_rows() noexcept { return rows; }

} // namespace engine::pattern_cmds
