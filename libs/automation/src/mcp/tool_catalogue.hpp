#pragma once
// The 25 MCP tools: each one's definition as "tools/list" shows it (name, description, input
// schema with every reference written out in place) and its call, which gets the arguments
// already read against the tool's parameter record. Built once, before serving starts.

#include "automation/mcp_records.hpp"
#include "automation/mcp_server.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace automation {

using ToolCall = std::function<nlohmann::json(const McpServer &, const nlohmann::json &arguments,
                                              const RequestContext &)>;

struct ToolEntry {
  nlohmann::json definition;          // "description", "inputSchema", "name"
  const RecordSpec *record = nullptr; // none: the tool takes no arguments
  ToolCall call;
};

struct ToolCatalogue {
  std::map<std::string, ToolEntry, std::less<>> tools;
  nlohmann::json listing; // what "tools/list" answers, made once: the catalogue never changes

  const ToolEntry *find(std::string_view name) const;
};

ToolCatalogue build_tool_catalogue();

// Every definition, sorted by name, with its title, annotations and a closed input schema.
nlohmann::json listed_tools(const ToolCatalogue &catalogue);
nlohmann::json decorate_listed_tool(nlohmann::json definition);

// Replaces each {"$ref": "#/$defs/<name>"} by that definition (members beside the reference
// overriding the definition's), down to 32 levels; `true` becomes {}.
void inline_schema_refs(nlohmann::json &schema, const nlohmann::json &defs, unsigned depth = 0);

} // namespace automation
