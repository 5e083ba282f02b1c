// Catalogue rows of the "layerComp." commands.

#include "layer_comp_cmds/layer_comp_rows.hpp"

#include "engine/availability.hpp"

namespace engine::layer_comp_cmds {
namespace {

// One row per command: where it stands in the catalogue, its id and title, a readable signature
// and the check that decides its availability. Positions run on without gaps from 713 to 725, so a
// row put in between means renumbering those after it. Commands that work on an existing comp ask
// for check_has_comps; creating, listing and the warnings need just an open document, and
// restoring the last state needs an applied comp. The warnings row is marked as changing the
// document because its `clear` option drops stored states, even though that option is off by
// default.
constexpr CommandRow rows[] = {
    {.position = 713,
     .id = "layerComp.new",
     .title = "New Layer Comp…",
     .signature =
         R"~({"name":str="Layer Comp N","comment":str="","visibility":bool=true,"position":bool=true,"appearance":bool=true} → {comp})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 714,
     .id = "layerComp.update",
     .title = "Update Layer Comp",
     .signature =
         R"~({"comp":id|name|"*"? (default: last applied; "*" = all),"what":"all|visibility|position|appearance"="all"})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 715,
     .id = "layerComp.apply",
     .title = "Apply Layer Comp",
     .signature = R"~({"comp":id|name? (default: last applied)} → {comp, missingLayers})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 716,
     .id = "layerComp.previous",
     .title = "Apply Previous Layer Comp",
     .signature = "{}",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 717,
     .id = "layerComp.next",
     .title = "Apply Next Layer Comp",
     .signature = "{}",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 718,
     .id = "layerComp.delete",
     .title = "Delete Layer Comp",
     .signature = R"~({"comp":id|name?})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 719,
     .id = "layerComp.duplicate",
     .title = "Duplicate Layer Comp",
     .signature = R"~({"comp":id|name?} → {comp})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 720,
     .id = "layerComp.rename",
     .title = "Rename Layer Comp",
     .signature = R"~({"comp":id|name?,"name":str})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 721,
     .id = "layerComp.setComment",
     .title = "Layer Comp Comment",
     .signature = R"~({"comp":id|name?,"comment":str})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 722,
     .id = "layerComp.setOptions",
     .title = "Layer Comp Options…",
     .signature =
         R"~({"comp":id|name?,"visibility":bool?,"position":bool?,"appearance":bool?,"name":str?,"comment":str?})~",
     .check = check_has_comps,
     .flags = flag::changes_document},
    {.position = 723,
     .id = "layerComp.restoreLastDocumentState",
     .title = "Restore Last Document State",
     .signature = "{}",
     .check = check_comp_applied,
     .flags = flag::changes_document},
    {.position = 724,
     .id = "layerComp.updateWarnings",
     .title = "Layer Comp Warnings",
     .signature =
         R"~({"comp":id|name? (default: every comp; limits the report and the clear to that comp),"clear":bool=false (drop states of deleted layers)} → {warnings:[{comp,name,missingLayers}],count})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 725,
     .id = "layerComp.list",
     .title = "List Layer Comps",
     .signature = "{} → "
                  "{comps:[{id,name,comment,visibility,position,appearance,layers,missingLayers}],"
                  "lastApplied,hasLastDocumentState}",
     .check = check_document_open},
};

} // namespace

// The span leads into an array with static storage, so callers may keep it for as long as the
// program runs. Its length comes from the array itself, so a new row needs no count changed here.
// Within a row the fields must be named in the order CommandRow declares them; a field left out,
// such as the flags of `layerComp.list`, takes its default.
std::span<const CommandRow> layer_comp_rows() noexcept { return rows; }

} // namespace engine::layer_comp_cmds
