// Catalogue rows of the "tool." commands.

#include "tool_cmds/tool_rows.hpp"

#include "engine/availability.hpp"

namespace engine::tool_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 803,
     .id = "tool.presets.list",
     .title = "Tool Presets",
     .signature = R"~({"tool":name? (Current Tool Only)} → {presets:[{name,tool}]})~"},
    {.position = 804,
     .id = "tool.presets.new",
     .title = "New Tool Preset…",
     .signature =
         R"~({"name":str?=tool (at most 255 characters; a taken name gets " 2", " 3"…),"tool":name ("crop" for Crop presets),"options":{…}? (opaque; "brush" defaults to the current brush for painting tools),"includeColor":bool=false})~",
     .flags = flag::changes_document},
    {.position = 805,
     .id = "tool.presets.select",
     .title = "Select Tool Preset",
     .signature =
         R"~({"preset":name} → {name,tool,options} (applies "brush" and "foreground"; the shell switches tool and options))~",
     .flags = flag::changes_document},
    {.position = 806,
     .id = "tool.presets.edit",
     .title = "Edit Tool Presets",
     .signature = R"~({"action":"rename|delete","preset":name|[names],"name":str (rename)})~",
     .flags = flag::changes_document},
    {.position = 807,
     .id = "tool.presets.reset",
     .title = "Reset Tool Presets",
     .signature = "{}",
     .flags = flag::changes_document},
};

} // namespace

std::span<const CommandRow> tool_rows() noexcept { return rows; }

} // namespace engine::tool_cmds
