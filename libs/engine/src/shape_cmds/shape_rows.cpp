// Catalogue rows of the "shape." commands.

#include "shape_cmds/shape_rows.hpp"

#include "catalogue_pieces.hpp"
#include "engine/availability.hpp"

namespace engine::shape_cmds {
namespace {

constexpr std::string_view create_signature[] = {
    R"~({"kind":"rect|roundedRect|ellipse|polygon|star|line|path"="rect","rect":[x,y,w,h] (rect/roundedRect/ellipse/polygon/star),"radii":[tl,tr,br,bl]|r (roundedRect=10),"sides":3..100=5,"starRatio":0..1 (star=0.5),"from":[x,y],"to":[x,y],"weight":px=1 (line),"path":{…} (kind path),)~",
    pieces::fill,
    "=foreground,",
    pieces::stroke,
    R"~(=none,"name":str?,"addTo":layerId? + "op":"combine|subtract|intersect|exclude" (append to an existing shape layer)} → shape.info.)~",
    " ",
    pieces::path_format};
constexpr std::string_view edit_signature[] = {
    R"~({"layer":id?,"path":{…}? (replaces; drops live shape),"kind":str?,"rect":[x,y,w,h]?,"radii":[tl,tr,br,bl]|r?,"sides":n?,"starRatio":r?,"from":[x,y]?,"to":[x,y]?,"weight":px? (live-shape params regenerate the path),"move":[dx,dy]?,"transform":[a,b,c,d,e,f]?,"op":"combine|…"? + "subpath":index? (default all but the first),"fillRule":"nonzero|evenodd"?,)~",
    pieces::fill, "?,", pieces::stroke,
    R"~(? (merged into the current stroke),"name":str?} → shape.info)~"};

constexpr CommandRow rows[] = {
    {.position = 231,
     .id = "shape.create",
     .title = "New Shape Layer",
     .menu = "Layer>New",
     .signature = Signature(create_signature),
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 232,
     .id = "shape.edit",
     .title = "Edit Shape",
     .signature = Signature(edit_signature),
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 233,
     .id = "shape.info",
     .title = "Shape Layer Info",
     .signature = R"~({"layer":id?} → {layer,name,kind,path,fill,stroke,live,bounds:[x,y,w,h]})~",
     .check = check_has_active_layer},
    {.position = 234,
     .id = "shape.rasterize",
     .title = "Rasterize Shape",
     .menu = "Layer>Rasterize",
     .signature = R"~({"layer":id?})~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 798, .id = "shape.presets.list", .title = "Shape Presets", .signature = "{…}"},
    {.position = 799,
     .id = "shape.presets.place",
     .title = "Place Custom Shape",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 800,
     .id = "shape.presets.new",
     .title = "New Shape Preset",
     .signature = "{…}",
     .flags = flag::changes_document},
    {.position = 801,
     .id = "shape.presets.edit",
     .title = "Edit Shape Presets",
     .signature = "{…}",
     .flags = flag::changes_document},
    {.position = 802,
     .id = "shape.presets.reset",
     .title = "Restore Default Shapes",
     .signature = "{…}",
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> shape_rows() noexcept { return rows; }

} // namespace engine::shape_cmds
