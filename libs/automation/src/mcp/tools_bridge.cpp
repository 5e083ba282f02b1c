// ui_inspect, ui_pointer, ui_set, ui_menu_invoke and control_call: one control request each to
// the running editor; headless servers refuse them.
#include "mcp/tools.hpp"

#include "automation/first_disallowed_command.hpp"
#include "mcp/backend_calls.hpp"
#include "mcp/gui_only.hpp"

namespace automation {
namespace {

using Json = nlohmann::json;

// An entry without a string id cannot be matched against the allow-list and is dropped.
bool allowed_entry(const McpServer &server, const Json &entry) {
  if (!entry.is_object())
    return false;
  const auto id = entry.find("id");
  return id != entry.end() && id->is_string() && server.allows(id->get<std::string>());
}

Json filtered_entries(const McpServer &server, const Json &entries) {
  Json kept = Json::array();
  for (const auto &entry : entries)
    if (allowed_entry(server, entry))
      kept.push_back(entry);
  return kept;
}

// The editor's command list narrowed to what the allow-list admits, in either of its shapes.
Json filtered_command_reply(const McpServer &server, Json reply) {
  // An array stays an array and an object keeps its other members: {"commands":[A,B],"n":1} with
  // only A allowed becomes {"commands":[A],"n":1}. Any other kind of reply becomes an empty array.
  if (reply.is_array())
    return filtered_entries(server, reply);
  if (!reply.is_object())
    return Json::array();
  Json entries = Json::array();
  if (auto it = reply.find("commands"); it != reply.end()) {
    if (it->is_array())
      entries = std::move(*it);
    // Removes the member even if it was not an array, so an unexpected shape ends as an empty list
    // instead of passing through unfiltered.
    reply.erase(it);
  }
  reply["commands"] = filtered_entries(server, entries);
  return reply;
}

} // namespace

Json tool_ui_inspect(const McpServer &server, const Json &, const RequestContext &) {
  // The mode test comes first in each of these handlers because a headless backend has a null
  // bridge.
  if (server.headless())
    return gui_only("ui_inspect");
  // The last argument marks the request as a read; the handlers that change the editor pass false.
  return bridge_tool(server, "ui.inspect", Json::object(), true);
}

Json tool_ui_pointer(const McpServer &server, const Json &args, const RequestContext &) {
  if (server.headless())
    return gui_only("ui_pointer");
  Json params{{"events", args["events"]}};
  // Optional members are copied only when given, leaving the choice of a default to the editor.
  for (const char *key : {"modifiers", "button"})
    if (const auto *value = arg(args, key))
      params[key] = *value;
  return bridge_tool(server, "ui.pointer", params, false);
}

Json tool_ui_set(const McpServer &server, const Json &args, const RequestContext &) {
  if (server.headless())
    return gui_only("ui_set");
  // The "fields" value is itself the parameter object of ui.set and is not wrapped in another
  // member.
  return bridge_tool(server, "ui.set", args["fields"], false);
}

Json tool_ui_menu_invoke(const McpServer &server, const Json &args, const RequestContext &) {
  if (server.headless())
    return gui_only("ui_menu_invoke");
  // A menu id is held to the same allow-list as a command id, otherwise the menu would be a way
  // around command_run's check.
  const std::string id = args["id"].get<std::string>();
  if (!server.allows(id))
    return tool_error(not_allowed_text(id));
  return bridge_tool(server, "ui.menu.invoke", Json{{"id", id}}, false);
}

Json tool_control_call(const McpServer &server, const Json &args, const RequestContext &) {
  if (server.headless())
    return gui_only("control_call");
  const std::string method = args["method"].get<std::string>();
  const Json params = args.value("params", Json::object());
  // The method is free text and may carry commands in its parameters, so both are examined before
  // anything is sent. The list pointer is null when no allow-list was configured.
  if (const auto refused = first_disallowed_command(server.allow_list.get(), method, params))
    return tool_error(not_allowed_text(*refused));
  // Uses the bridge directly instead of bridge_tool() because the raw reply may still need
  // filtering before it is wrapped as a result.
  auto reply = server.backend->bridge->send(method, params);
  if (!reply)
    return tool_error(reply.error().display());
  // A command listing requested by this route must show no more than the allow-list admits.
  // Without a list the reply goes out unchanged.
  if (method == "engine.commands" && server.allow_list)
    return json_result(filtered_command_reply(server, std::move(*reply)));
  return json_result(*reply);
}

} // namespace automation
