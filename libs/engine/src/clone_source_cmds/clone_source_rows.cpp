// Catalogue rows of the "cloneSource." commands.

#include "clone_source_cmds/clone_source_rows.hpp"

#include "engine/availability.hpp"

namespace engine::clone_source_cmds {
namespace {

// The signatures are not only help text. prepare_command searches them for "layer":id, which
// cloneSource.set contains, so a call naming a layer of the active document is checked with that
// layer active. Rewording that part would change the behaviour. In the same way declared_keys
// takes quoted names directly followed by a colon as parameters, so keep that form when adding
// one. Only the list row goes without flag::changes_document, as it just reports the sources.
constexpr CommandRow rows[] = {
    {.position = 808,
     .id = "cloneSource.list",
     .title = "Clone Sources",
     .signature = "{} → "
                  "{active,sources:[{index,source,anchor,offset,layer,width,height,linked,rotation,"
                  "flipH,flipV}],overlay}",
     .check = check_document_open},
    {.position = 809,
     .id = "cloneSource.select",
     .title = "Select Clone Source",
     .signature = R"~({"index":0..4})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 810,
     .id = "cloneSource.set",
     .title = "Set Clone Source",
     .signature =
         R"~({"index":0..4?=active,"source":[x,y]? (⌥-click; re-pairs with the next stroke),"offset":[dx,dy]?,"width":%?,"height":%?|"scale":[w%,h%]?,"linked":bool? (W/H link: a lone width or height scales the other by the same factor),"rotation":deg?,"flipH":bool?,"flipV":bool?,"layer":id?,"clear":bool?,"select":bool=true})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 811,
     .id = "cloneSource.resetTransform",
     .title = "Reset Transform",
     .signature = R"~({"index":0..4?=active})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 812,
     .id = "cloneSource.overlay",
     .title = "Clone Source Overlay",
     .signature =
         R"~({"show":bool?,"opacity":0..100?,"clipped":bool?,"autoHide":bool?,"invert":bool?,"blend":"normal|darken|lighten|difference"?})~",
     .check = check_document_open,
     .flags = flag::changes_document},
};

} // namespace

// The span refers to the constant table above, which lives as long as the program, so callers may
// keep it.
std::span<const CommandRow> clone_source_rows() noexcept { return rows; }

} // namespace engine::clone_source_cmds
