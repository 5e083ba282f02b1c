// Catalogue rows of layer visibility, colour labels, artboards, frames and layer-based slices.

#include "layer_cmds/layer_rows.hpp"

#include "layer_cmds/layer_visibility_commands.hpp"

#include "engine/availability.hpp"

namespace engine::layer_cmds {
namespace {

// The initializers name their members, so these must stay in the order CommandRow declares them,
// and a member that a row leaves out takes its default: seven of the twelve rows set no handler,
// and just two set a shortcut. The rows stand in rising `position`, from 280 to 863. All carry
// changes_document; hiding and showing add declared_keys_only and any_layer_param. The check goes
// with the targets in the signature: setLabelColor works on the selected layers when no layer is
// given, so it uses check_layer_selected, while hideLayers uses check_active_layer. The signatures
// are raw strings, so their JSON quotes need no escaping.
constexpr CommandRow rows[] = {
    {.position = 280,
     .id = "layer.removeBackground",
     .title = "Remove Background",
     .signature =
         R"~({"layer":id?,"sampleAllLayers":bool=false,"refine":bool=true} → {layer,bounds} (adds a layer mask from Select Subject; the Background becomes a normal layer))~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 425,
     .id = "layer.hideLayers",
     .title = "Hide Layers",
     .menu = "Layer",
     .signature =
         R"~({"layer":id?} (shows them instead when every targeted layer is already hidden, so ⌘, toggles))~",
     .shortcut = "Cmd+,",
     .check = check_active_layer,
     .handler = hide_layers,
     .flags = flag::changes_document | flag::declared_keys_only | flag::any_layer_param},
    {.position = 426,
     .id = "layer.showLayers",
     .title = "Show Layers",
     .signature = R"~({"layer":id?})~",
     .check = check_active_layer,
     .handler = show_layers,
     .flags = flag::changes_document | flag::declared_keys_only | flag::any_layer_param},
    {.position = 427,
     .id = "layer.toggleLockTransparency",
     .title = "Lock Transparent Pixels",
     .signature =
         R"~({"layer":id?} (toggles; several layers selected: locks them all unless every one is locked))~",
     .shortcut = "/",
     .check = check_active_layer,
     .handler = toggle_lock_transparency,
     .flags = flag::changes_document},
    {.position = 428,
     .id = "layer.showOnly",
     .title = "Show Only This Layer",
     .signature =
         R"~({"layer":id?} → {shownAlone} (⌥-click a layer's eye; again restores the other layers' visibility))~",
     .check = check_active_layer,
     .handler = show_only_layer,
     .flags = flag::changes_document},
    {.position = 691,
     .id = "layer.setLabelColor",
     .title = "Layer Color",
     .signature =
         R"~({"color":"none|red|orange|yellow|green|seafoam|blue|indigo|magenta|fuchsia|violet|gray","layer":id?} (no layer: selected layers; groups include descendants))~",
     .check = check_layer_selected,
     .handler = set_label_color,
     .flags = flag::changes_document},
    {.position = 727,
     .id = "layer.new.artboard",
     .title = "Artboard…",
     .menu = "Layer>New",
     .signature =
         R"~({"rect":[x,y,w,h]? | "x","y","width","height"? (default: canvas size, right of the last board),"preset":"iPhone 14|Web 1920|A4|…"?,"name":str?,"background":"white|black|transparent|custom"="white","color":[r,g,b]|"#rrggbb"? (custom)} → {layer, rect})~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 728,
     .id = "layer.new.artboardFromGroup",
     .title = "Artboard from Group…",
     .menu = "Layer>New",
     .signature =
         R"~({"layer":id? (a top-level group; default active),"background":…?} → {layer, rect})~",
     .check = check_artboard_from_group,
     .flags = flag::changes_document},
    {.position = 729,
     .id = "layer.new.artboardFromLayers",
     .title = "Artboard from Layers…",
     .menu = "Layer>New",
     .signature = R"~({"name":str?,"background":…?} (the selected layers) → {layer, rect})~",
     .check = check_artboard_from_layers,
     .flags = flag::changes_document},
    {.position = 833,
     .id = "layer.newLayerBasedSlice",
     .title = "New Layer Based Slice",
     .menu = "Layer",
     .signature =
         R"~({"layer":id?,"name":str?,"url":str?,"alt":str?} (follows the layer's bounds with effects) → {slice, rect})~",
     .check = check_layer_based_slice,
     .flags = flag::changes_document},
    {.position = 862,
     .id = "layer.new.frame",
     .title = "New Frame",
     .signature =
         R"~({"x":i32,"y":i32,"width":u32,"height":u32,"shape":"rectangle|ellipse"="rectangle","layer":id?,"name":str?} → {layer, frame:[x,y,w,h], shape}: Frame tool; a group clipped to the shape, holding pixel, type, shape or smart object layer `layer` if given)~",
     .check = check_document_open,
     .flags = flag::changes_document},
    {.position = 863,
     .id = "layer.new.frameFromLayers",
     .title = "Frame from Layers",
     .menu = "Layer>New",
     .signature =
         R"~({"name":str?} → {layer, frame:[x,y,w,h]}: groups the selected layers and clips them to a frame rect)~",
     .check = check_frame_from_layers,
     .flags = flag::changes_document},
};

} // namespace

// The span points straight at the table, which has static storage duration, so it stays valid for
// the whole run and copies no row. Its length, now twelve, comes from the array type, so adding or
// removing a row above needs no count changed here. The elements are const: a caller can read a
// row but not alter it through the span. The table sits in an unnamed namespace, which makes this
// function the way for other translation units to reach it. Building a pointer and a length cannot
// throw, which is what noexcept promises.
std::span<const CommandRow> layer_rows() noexcept { return rows; }

} // namespace engine::layer_cmds
