// Catalogue rows of the "slice." commands.

#include "slice_cmds/slice_rows.hpp"

#include "engine/availability.hpp"

namespace engine::slice_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 826,
     .id = "slice.new",
     .title = "Slice Tool",
     .signature =
         R"~({"rect":[x,y,w,h] | "x","y","width","height", plus Slice Options ("name","kind":"image|noImage|table","url","target","message","alt","cellText","cellTextIsHtml","background":"none|#rrggbb")?} → {slice, number})~",
     .check = check_slices_unlocked,
     .flags = flag::changes_document},
    {.position = 827,
     .id = "slice.fromGuides",
     .title = "Slices From Guides",
     .signature = "{} (replaces every slice by the grid of the canvas guides) → {slices}",
     .check = check_slices_unlocked,
     .flags = flag::changes_document},
    {.position = 828,
     .id = "slice.set",
     .title = "Slice Options…",
     .signature =
         R"~({"slice":id | "number":n (an auto slice is promoted), "name"?,"kind":"image|noImage|table"?,"url"?,"target"?,"message"?,"alt"?,"cellText"?,"cellTextIsHtml"?,"horizontalAlign":0..4?,"verticalAlign":0..4?,"background":"none|#rrggbb"?,"outsets":[t,l,b,r]? (layer slices),"rect":[x,y,w,h]? (move/resize; a layer slice becomes a user slice)} → the slice)~",
     .check = check_slices_unlocked,
     .flags = flag::changes_document},
    {.position = 829,
     .id = "slice.promote",
     .title = "Promote",
     .signature = R"~({"slice":id | "number":n} (auto or layer-based → user slice) → {slice})~",
     .check = check_slices_unlocked,
     .flags = flag::changes_document},
    {.position = 830,
     .id = "slice.delete",
     .title = "Delete Slice",
     .signature = R"~({"slice":id | "number":n | "slices":[id…]} → {deleted})~",
     .check = check_user_slices,
     .flags = flag::changes_document},
    {.position = 831,
     .id = "slice.divide",
     .title = "Divide Slice…",
     .signature =
         R"~({"slice":id | "number":n,"horizontal":n=1 (slices down),"vertical":n=1 (slices across); at most 10000 parts} → {slices})~",
     .check = check_slices_unlocked,
     .flags = flag::changes_document},
    {.position = 832,
     .id = "slice.list",
     .title = "List Slices",
     .signature = "{} → "
                  "{slices:[{number,id,origin:auto|layer|user,name,rect:[x,y,w,h],kind,layer,url,"
                  "alt,…}], locked}",
     .check = check_document_open},
};

} // namespace

std::span<const CommandRow> slice_rows() noexcept { return rows; }

} // namespace engine::slice_cmds
