// Catalogue rows of the "plugin." commands.

#include "plugin_cmds/plugin_rows.hpp"

#include "engine/availability.hpp"

namespace engine::plugin_cmds {
namespace {

// Only plugin.run works on the document: it needs a filterable layer and joins two flags with |,
// one for changing the document and one for editing the target. The other four deal with the
// plug-ins themselves and name neither a check nor flags.
constexpr CommandRow rows[] = {
    {.position = 898, .id = "plugin.list", .title = "List Plug-ins", .signature = "{}"},
    {.position = 899,
     .id = "plugin.install",
     .title = "Install Plug-in…",
     .menu = "Filter>Plug-ins",
     .signature =
         R"~({"path":text,"data":json,"replace":bool=true} (path: a .wasm file, native only; data: the module as base64))~"},
    {.position = 900,
     .id = "plugin.remove",
     .title = "Remove Plug-in",
     .signature = R"~({"id":text})~"},
    {.position = 901,
     .id = "plugin.reload",
     .title = "Reload Plug-ins",
     .signature =
         R"~({"path":text} (a folder of .wasm plug-ins; default: the Plug-ins preference folder))~"},
    {.position = 902,
     .id = "plugin.run",
     .title = "Run Plug-in",
     .signature =
         R"~({"id":text,"params":json} (plug-in parameters under "params" or at the top level; see plugin.list))~",
     .check = check_filterable_layer,
     .flags = flag::changes_document | flag::edits_target},
};

} // namespace

// The rows are constexpr data with static storage, so the span can be kept for as long as the
// program runs.
std::span<const CommandRow> plugin_rows() noexcept { return rows; }

} // namespace engine::plugin_cmds
