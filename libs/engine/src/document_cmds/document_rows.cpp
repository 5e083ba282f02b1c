// Catalogue rows of the "document." commands.

#include "document_cmds/document_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"
#include "engine/inspect.hpp"
#include "engine/probe.hpp"

namespace engine::document_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 47,
     .id = "document.inspect",
     .title = "Inspect Document",
     .signature = R"~({"document":index?})~",
     .check = check_document_open,
     .handler = run_document_inspect},
    {.position = 48,
     .id = "document.activate",
     .title = "Activate Document",
     .signature = R"~({"document":index})~",
     .check = check_document_open},
    {.position = 49,
     .id = "document.move",
     .title = "Move Document",
     .signature = R"~({"document":index?,"to":index})~",
     .check = check_document_open},
    {.position = 51,
     .id = "document.pixel",
     .title = "Read Composite Pixel",
     .signature = R"~({"x":i32,"y":i32})~",
     .check = check_document_open,
     .handler = run_document_pixel},
    {.position = 605,
     .id = "document.sampleColor",
     .title = "Sample Color",
     .signature =
         R"~({"x":f64,"y":f64,"size":"point"|1|3|5|11|31|51|101=1,"sampleLayer":"current"|"currentAndBelow"|"all"|"allNoAdjustments"|"currentAndBelowNoAdjustments"="all"} → [r,g,b,a] (the Eyedropper's Sample Size and Sample: the composite pixel, or the average of the size×size square centred on it, clipped to the canvas; transparent off the canvas))~",
     .check = check_document_open},
    {.position = 813,
     .id = "document.presets.list",
     .title = "List Document Presets",
     .signature = "{}"},
    {.position = 814,
     .id = "document.presets.get",
     .title = "Get Document Preset",
     .signature = R"~({"name":str})~"},
    {.position = 815,
     .id = "document.presets.save",
     .title = "Save Document Preset",
     .signature =
         R"~({"name":str (trimmed, ASCII case-insensitive unique, 1..255 characters),"settings":{"width":px,"height":px,"resolution":ppi=72,"mode":"rgb|gray|cmyk|lab"="rgb","depth":8|16|32=8,"background":"white|black|transparent|backgroundColor|#rrggbb"="white","backgroundColor":[r,g,b]?,"unit":"px|in|cm|mm|pt|pica"="px","resolutionUnit":"in|cm"="in"}})~",
     .flags = flag::changes_document},
    {.position = 816,
     .id = "document.presets.delete",
     .title = "Delete Document Preset",
     .signature = R"~({"name":str})~",
     .flags = flag::changes_document},
    {.position = 817,
     .id = "document.recent.list",
     .title = "List Recent Document Settings",
     .signature = "{}"},
    {.position = 818,
     .id = "document.recent.add",
     .title = "Add Recent Document Settings",
     .signature =
         R"~({"settings":{same fields as document.presets.save}} (File › New records each document it creates; newest first, max 20, duplicates collapsed))~"},
};

} // namespace

std::span<const CommandRow> document_rows() noexcept { return rows; }

} // namespace engine::document_cmds
