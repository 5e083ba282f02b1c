// Catalogue rows of layer contents: rasterizing, fill layers, adjustment and layer properties, the
// layer listing.

#include "layer_cmds/layer_rows.hpp"

#include "layer_cmds/content_options_commands.hpp"
#include "layer_cmds/layer_list_commands.hpp"
#include "layer_cmds/layer_props_commands.hpp"
#include "layer_cmds/solid_fill_commands.hpp"

#include "engine/availability.hpp"

namespace engine::layer_cmds {
namespace {

// Each row binds a command id to its title, parameter text and availability check; the position
// numbers rise down the table, with gaps. Designated initializers must follow the member order of
// CommandRow, so a new field goes in that order and not at the end by habit. A row sets
// changes_document when its command edits the document; layer.list and layer.layerContentOptions
// leave it out because they only answer. Titles may repeat ("Set" appears twice), so a row is told
// apart by its id. The raw strings keep JSON quotes unescaped and must not contain their own
// closing sequence.
constexpr CommandRow rows[] = {
    {.position = 17,
     .id = "layer.setProps",
     .title = "Layer Properties",
     .signature =
         R"~({"layer":id?,"layers":[id,…]? (the same change to each, one step: the Layers panel's controls with several layers selected),"name":str? (one layer only),"visible":bool?,"opacity":0..1?,"fill":0..1?,"blend":"Multiply|…"?,"clipped":bool?,"locked":bool?,"locks":{"transparency","pixels","position","artboard","all":bool}?,"channels":[bool,…]? (Advanced Blending: which colour channels blend, R G B / C M Y K / L a b)})~",
     .check = check_has_active_layer,
     .handler = set_layer_props,
     .flags = flag::changes_document},
    {.position = 31,
     .id = "layer.newFillLayer.solidColor",
     .title = "Solid Color",
     .menu = "Layer>New Fill Layer",
     .signature =
         R"~({"color":"#rrggbb"=foreground,"path":"work"|saved path name|{…path}? (the active path: becomes the vector mask, making a shape; else the selection is the layer mask)})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 32,
     .id = "layer.newFillLayer.gradient",
     .title = "Gradient…",
     .menu = "Layer>New Fill Layer",
     .signature =
         R"~({"from":"#rrggbb","to":"#rrggbb","angle":deg=90,"style":"linear|radial|angle|reflected|diamond","reverse":bool,"path":"work"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask)})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 33,
     .id = "layer.setAdjustment",
     .title = "Adjustment Properties",
     .signature =
         R"~({"layer":id?, …params of that adjustment kind} (Levels, Curves: "eyedropper":{"point":"black|gray|white","at":[x,y],"size":1..101=1} or {"point",…,"color":[r,g,b] 0..1} = the Properties panel's Set Black/Neutral Gray/White Point, sampling the image below the layer, RGB and Grayscale (no gray) only))~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 98,
     .id = "layer.list",
     .title = "List Layers",
     .signature =
         R"~({"document":index?,"flat":bool=false} → {"layers":[{"id","name","kind","visible","bounds":[x,y,w,h]|null,"selected","active","children"?}],"activeLayer":id?} (top-down; groups list their "children", or with "flat" every layer is one row with its "depth" and "parent" group id))~",
     .check = check_document_open,
     .handler = list_layers},
    {.position = 215,
     .id = "layer.fill.solidColor.set",
     .title = "Set",
     .signature =
         R"~({"layer":id? (default active),"document":id? (reject a stale dialog),"color":"#rrggbb"|"#rrggbbaa"|[r,g,b,a?]|{mode,c:[f32;4],alpha:f32}}; RGB values without alpha preserve it; stored Color preserves its model and precision)~",
     .check = check_document_open,
     .handler = set_solid_color_fill,
     .flags = flag::changes_document},
    {.position = 216,
     .id = "layer.fill.pattern.set",
     .title = "Set",
     .signature =
         R"~({"layer":id? (default active; a Pattern Fill layer),"document":id? (reject a stale dialog),"pattern":id|name?,"scale":1..1000?,"angle":-180..180?,"link":bool?,"phase":[x,y]? (Snap to Origin: [0,0])}; omitted values keep the layer's)~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 255,
     .id = "layer.rasterize.vectorMask",
     .title = "Rasterize Vector Mask",
     .signature = "{…}",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 261,
     .id = "layer.rasterize.shape",
     .title = "Rasterize Shape",
     .signature = R"~({"layer":id?} (no layer: every selected shape layer))~",
     .check = check_has_active_layer,
     .flags = flag::changes_document},
    {.position = 417,
     .id = "layer.rasterize.layer",
     .title = "Layer",
     .menu = "Layer>Rasterize",
     .signature = R"~({"layer":id?} (no layer: every selected layer it applies to))~",
     .check = check_active_layer,
     .flags = flag::changes_document},
    {.position = 418,
     .id = "layer.rasterize.allLayers",
     .title = "All Layers",
     .menu = "Layer>Rasterize",
     .signature = "{}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 419,
     .id = "layer.rasterize.type",
     .title = "Type",
     .menu = "Layer>Rasterize",
     .signature = R"~({"layer":id?} (no layer: every selected layer it applies to))~",
     .check = check_active_layer,
     .flags = flag::changes_document},
    {.position = 420,
     .id = "layer.rasterize.fillContent",
     .title = "Fill Content",
     .menu = "Layer>Rasterize",
     .signature = R"~({"layer":id?} (no layer: every selected layer it applies to))~",
     .check = check_active_layer,
     .flags = flag::changes_document},
    {.position = 421,
     .id = "layer.rasterize.smartObject",
     .title = "Smart Object",
     .menu = "Layer>Rasterize",
     .signature = R"~({"layer":id?} (no layer: every selected layer it applies to))~",
     .check = check_active_layer,
     .flags = flag::changes_document},
    {.position = 688,
     .id = "layer.layerContentOptions",
     .title = "Layer Content Options…",
     .menu = "Layer",
     .signature = "{}",
     .check = check_content_options,
     .handler = layer_content_options},
    {.position = 704,
     .id = "layer.newFillLayer.pattern",
     .title = "Pattern",
     .menu = "Layer>New Fill Layer",
     .signature =
         R"~({"pattern":id|name?=first library pattern,"scale":1..1000=100,"angle":deg=0,"link":bool=true,"phase":[x,y]?,"path":"work"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask)})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 881,
     .id = "layer.rasterize.video",
     .title = "Video",
     .menu = "Layer>Rasterize",
     .signature = "{} → {}",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 891,
     .id = "layer.rasterize.layerStyle",
     .title = "Layer Style",
     .menu = "Layer>Rasterize",
     .signature = "{…}",
     .check = check_document_open,
     .flags = flag::changes_document},
};

} // namespace

// The span views the constexpr array, which has static storage, so it stays valid for the whole
// run and callers own nothing. Its length comes from the array type, so a row added above is
// included with no count to update. Nothing is allocated, which is why the function can be
// noexcept.
std::span<const CommandRow> content_rows() noexcept { return rows; }

} // namespace engine::layer_cmds
