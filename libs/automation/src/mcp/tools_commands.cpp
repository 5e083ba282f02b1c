// command_list, command_run, command_batch, jobs_list and jobs_cancel.
#include "mcp/tools.hpp"

#include "automation/dispatch.hpp"
#include "automation/headless_execute.hpp"
#include "automation/limits.hpp"
#include "mcp/backend_calls.hpp"
#include "mcp/batch.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

using Json = nlohmann::json;

// Accepts a bare array or an object with a "commands" array and reduces both to the array.
// Anything else counts as an empty catalogue, not as an error.
Json entries_of(Json raw) {
  if (raw.is_array())
    return raw;
  if (raw.is_object())
    if (auto it = raw.find("commands"); it != raw.end() && it->is_array())
      return std::move(*it);
  return Json::array();
}

// Gives an empty string for an entry without a string id, so kept() can put every entry to the
// allow-list without a special case.
std::string entry_id(const Json &entry) {
  if (entry.is_object())
    if (const auto it = entry.find("id"); it != entry.end() && it->is_string())
      return it->get<std::string>();
  return {};
}

bool kept(const McpServer &server, const Json &entry, const std::optional<std::string> &filter,
          bool enabled_only) {
  if (!server.allows(entry_id(entry)))
    return false;
  if (filter && !command_matches(entry, *filter))
    return false;
  // Only an explicit boolean decides: {"enabled":false} is left out, while an entry with no
  // "enabled" member, or one of another type, is kept.
  if (enabled_only && entry.is_object())
    if (const auto it = entry.find("enabled"); it != entry.end() && it->is_boolean())
      return it->get<bool>();
  return true;
}

// Fetches the catalogue without any filter argument; narrowing happens in tool_command_list(), so
// both modes filter by the same rules.
AutomationResult<Json> raw_command_list(const McpServer &server) {
  if (server.headless())
    return headless_value(
        server, [](HeadlessSession &s) -> AutomationResult<Json> { return list_commands(s); });
  return server.backend->bridge->send_read("engine.commands", Json::object());
}

// Renames the tool's "id" to the "command" expected by the backends and fills in the defaults:
// {"id":"file.new"} becomes {"command":"file.new","params":{},"wait":true}.
Json step_object(const Json &step) {
  return Json{{"command", step["id"]},
              {"params", step.value("params", Json::object())},
              {"wait", step.value("wait", true)}};
}

// Sends each step as a separate engine.execute request, using the object from step_object()
// unchanged as its parameters. Refusals and bridge errors become entries with "ok" false, so the
// outcomes of other steps are still reported. collect_steps() receives the stop flag and the
// response budget.
Json bridge_batch(const McpServer &server, const Json &steps, bool stop) {
  return collect_steps(steps.size(), ResponseBudget{BATCH_RESPONSE_BUDGET, true}, stop,
                       [&](std::size_t i) {
                         const Json &step = steps[i];
                         const std::string id = step["command"].get<std::string>();
                         // Checked per step, right before sending: a refused step never reaches
                         // the editor, but it does not undo steps sent earlier.
                         if (!server.allows(id))
                           return Json{{"error", not_allowed_text(id)}, {"ok", false}};
                         auto value = server.backend->bridge->send("engine.execute", step);
                         return value ? Json{{"ok", true}, {"result", std::move(*value)}}
                                      : Json{{"error", value.error().display()}, {"ok", false}};
                       });
}

// Job calls go to the editor under their own method name, while a headless session runs that same
// name as a command, with wait set.
Json run_job_method(const McpServer &server, std::string_view method, const Json &params,
                    bool read) {
  if (!server.headless())
    return bridge_tool(server, method, params, read);
  return headless_tool(
      server, [&](HeadlessSession &s) { return headless_execute(s, method, params, true); });
}

} // namespace

Json run_command_on_backend(const McpServer &server, const std::string &id, const Json &params,
                            bool wait) {
  // No allow-list test is made on this path, so a caller that takes a command id from the client
  // has to make it first.
  if (!server.headless())
    return bridge_tool(server, "engine.execute",
                       Json{{"command", id}, {"params", params}, {"wait", wait}}, false);
  return headless_tool(server,
                       [&](HeadlessSession &s) { return headless_execute(s, id, params, wait); });
}

Json tool_command_list(const McpServer &server, const Json &args, const RequestContext &) {
  // The backend is asked before the filter is read, so a bridge or session failure is reported
  // whatever the arguments say.
  auto raw = raw_command_list(server);
  if (!raw)
    return tool_error(raw.error().display());
  std::optional<std::string> filter;
  if (const auto *given = arg(args, "filter"))
    filter = given->get<std::string>();
  const bool enabled_only = args.value("enabled_only", false);
  Json listed = Json::array();
  // The entries are owned by the temporary array, which the loop keeps alive, so those that pass
  // can be moved out instead of copied.
  for (auto &entry : entries_of(std::move(*raw)))
    if (kept(server, entry, filter, enabled_only))
      listed.push_back(std::move(entry));
  return json_result(listed);
}

Json tool_command_run(const McpServer &server, const Json &args, const RequestContext &) {
  const std::string id = args["id"].get<std::string>();
  // Must precede the call below, which runs whatever id it is given.
  if (!server.allows(id))
    return tool_error(not_allowed_text(id));
  return run_command_on_backend(server, id, args.value("params", Json::object()),
                                args.value("wait", true));
}

Json tool_command_batch(const McpServer &server, const Json &args, const RequestContext &) {
  const Json &steps = args["steps"];
  // Tested before any step is converted or run, so an oversized batch has no partial effect.
  // Exactly MAX_BATCH_STEPS is still accepted.
  if (steps.size() > MAX_BATCH_STEPS)
    return tool_error(
        fmt::format("batch contains {} steps; maximum is {}", steps.size(), MAX_BATCH_STEPS));
  const bool stop = args.value("stop_on_error", true);
  Json objects = Json::array();
  for (const auto &step : steps)
    objects.push_back(step_object(step));
  if (!server.headless())
    return json_result(bridge_batch(server, objects, stop));
  // A headless batch runs inside one call on the session, so the allow-list goes along as a
  // callback instead of being applied here. The flag also changes its name, from "stop_on_error"
  // to "stopOnError".
  return headless_tool(server, [&](HeadlessSession &s) {
    return batch(s, Json{{"steps", objects}, {"stopOnError", stop}}, BATCH_RESPONSE_BUDGET, true,
                 [&](std::string_view id) { return server.allows(id); });
  });
}

Json tool_jobs_list(const McpServer &server, const Json &, const RequestContext &) {
  return run_job_method(server, "jobs.list", Json::object(), true);
}

Json tool_jobs_cancel(const McpServer &server, const Json &args, const RequestContext &) {
  Json params = Json::object();
  // "job" is passed on only if given; without it the backend receives an empty object and decides
  // what that means.
  if (const auto *job = arg(args, "job"))
    params["job"] = *job;
  return run_job_method(server, "jobs.cancel", params, false);
}

} // namespace automation
