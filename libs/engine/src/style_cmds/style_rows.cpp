// Catalogue rows of the "style." commands.

#include "style_cmds/style_rows.hpp"

#include "engine/availability.hpp"

namespace engine::style_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 793,
     .id = "style.presets.list",
     .title = "Style Presets",
     .signature = "{} → {groups:[{name,presets:[{name,effects,blend,fillOpacity}]}]}"},
    {.position = 794,
     .id = "style.presets.apply",
     .title = "Apply Style",
     .signature =
         R"~({"preset":name,"group":name?,"layers":[ids]?|"layer":id? (default: the selected layers),"add":bool=false (⇧-click: add to the existing effects)} → {layers,style})~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 795,
     .id = "style.presets.new",
     .title = "New Style…",
     .signature =
         R"~({"name":str="Style","group":name?,"layer":id?,"includeEffects":bool=true,"includeBlending":bool=true,"effects":[[kind, params]]? (explicit list, e.g. the Layer Style dialog's pending state; overrides includeEffects),"blend":str?,"fillOpacity":0..100? (override the layer's blending options)})~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 796,
     .id = "style.presets.edit",
     .title = "Edit Style Presets",
     .signature = "{…}",
     .flags = flag::changes_document},
    {.position = 797,
     .id = "style.presets.reset",
     .title = "Restore Default Styles",
     .signature = R"~({"append":bool=false})~",
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> style_rows() noexcept { return rows; }

} // namespace engine::style_cmds
