/*
 * Takes a "tools/call" request from its raw parameters to a tool's handler. The order of checks
 * decides the kind of error a client sees: the request's shape and argument names come first, then
 * the early record checks, then the lookup failure, and last the tool's own record. Headless
 * Render Video leaves this path before the handler, because it needs the request's context to
 * forward progress.
 */
#include "mcp/call_tool.hpp"

#include "automation/mcp_tool_result.hpp"
#include "mcp/backend_calls.hpp"
#include "mcp/render_video.hpp"
#include "mcp/tool_catalogue.hpp"
#include "mcp/tools.hpp"

#include <fmt/format.h>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kRenderVideo = "file.export.renderVideo";

JsonRpcError invalid_params(std::string message) {
  return {kInvalidParams, std::move(message), {}};
}

// Answers the first argument name that the tool's schema does not list. A schema without an object
// of "properties" accepts no names at all.
std::optional<std::string> unknown_argument(const ToolEntry &entry, const Json &arguments) {
  const Json &schema = entry.definition["inputSchema"];
  const auto properties = schema.find("properties");
  for (const auto &[key, value] : arguments.items()) // keys in byte order
    if (properties == schema.end() || !properties->is_object() || !properties->contains(key))
      return key;
  return std::nullopt;
}

// The Render Video run is the one call that reports progress; it is taken away from the
// command_run handler.
Json render_video_with_progress(const McpServer &server, const Json &run, const Json &params,
                                const RequestContext &context) {
  // This route bypasses the command_run handler, so the allow list has to be consulted here.
  if (!server.allows(kRenderVideo))
    return tool_error(not_allowed_text(kRenderVideo));
  const Json command = run.value("params", Json::object());
  const ProgressRun work = [&](ProgressReporter &reporter) {
    return render_video_job(*server.backend->session, command, reporter);
  };
  return forward_progress(work, progress_token(params), context);
}

} // namespace

RpcResult call_tool(const McpServer &server, const Json &params, const RequestContext &context) {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return std::unexpected(invalid_params("missing field `name`"));
  // Missing arguments become null, which passes the shape check and skips the name check below.
  const Json arguments = params.value("arguments", Json());
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(invalid_params("`arguments` must be an object"));
  const std::string &tool = name->get_ref<const std::string &>();
  const ToolEntry *entry = server.catalogue->find(tool);
  if (entry && arguments.is_object())
    if (const auto key = unknown_argument(*entry, arguments))
      return std::unexpected(
          invalid_params(fmt::format("unknown argument `{}` for {}", *key, tool)));
  // The record read here is discarded and read again further down. The early pass only turns a bad
  // batch into a JSON-RPC error instead of a tool error.
  if (tool == "command_batch")
    if (auto early = read_record(batch_params_record(), arguments); !early)
      return std::unexpected(invalid_params(std::move(early.error())));
  if (tool == "command_run" && server.headless()) {
    auto early = read_record(run_params_record(), arguments);
    if (!early)
      return std::unexpected(invalid_params(std::move(early.error())));
    if ((*early)["id"] == kRenderVideo)
      return render_video_with_progress(server, *early, params, context);
  }
  if (!entry)
    return std::unexpected(invalid_params("tool not found"));
  Json read = Json::object();
  // A tool without a record gets an empty object, whatever `arguments` was.
  if (entry->record) {
    auto record = read_record(*entry->record, arguments);
    if (!record)
      return tool_error(fmt::format("failed to deserialize parameters: {}", record.error()));
    read = std::move(*record);
  }
  try {
    // An exception from the handler becomes a tool error here and so does not reach
    // handle_request, which would answer it as an internal error.
    return entry->call(server, read, context);
  } catch (const std::exception &e) {
    return tool_error(task_failed_text(e.what()));
  }
}

} // namespace automation
