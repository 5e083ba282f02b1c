#pragma once
// The two ways a tool reaches its backend. Headless work runs on the calling request's thread
// while it holds the session lock from start to end, after applying what the engine's
// background jobs have reported so far; a value becomes a JSON result, an AutomationError its
// display text as a tool error, and an exception "task failed: {}". Bridge requests are one
// control request each.

#include "automation/mcp_server.hpp"
#include "automation/mcp_tool_result.hpp"
#include "engine/jobs.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <mutex>

namespace automation {

// Whatever the work returns, computed under the session lock.
template <class Work> auto headless_value(const McpServer &server, Work &&work) {
  SharedSession &shared = *server.backend->session;
  std::lock_guard lock(shared.lock);
  (void)engine::wait_for_jobs(shared.session.engine);
  return work(shared.session);
}

// Work: (HeadlessSession &) -> AutomationResult<nlohmann::json>.
template <class Work> nlohmann::json headless_tool(const McpServer &server, Work &&work) {
  try {
    auto value = headless_value(server, std::forward<Work>(work));
    if (!value)
      return tool_error(value.error().display());
    return json_result(*value);
  } catch (const std::exception &e) {
    return tool_error(task_failed_text(e.what()));
  }
}

inline nlohmann::json bridge_tool(const McpServer &server, std::string_view method,
                                  const nlohmann::json &params, bool read) {
  try {
    auto &bridge = *server.backend->bridge;
    auto value = read ? bridge.send_read(method, params) : bridge.send(method, params);
    if (!value)
      return tool_error(value.error().display());
    return json_result(*value);
  } catch (const std::exception &e) {
    return tool_error(task_failed_text(e.what()));
  }
}

// An optional argument as read by read_record (absent when not given or null).
inline const nlohmann::json *arg(const nlohmann::json &args, std::string_view name) {
  const auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

inline std::optional<std::uint64_t> index_arg(const nlohmann::json &args) {
  const auto *value = arg(args, "index");
  if (!value)
    return std::nullopt;
  return value->get<std::uint64_t>();
}

} // namespace automation
