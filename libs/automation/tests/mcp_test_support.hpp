/*
 * Runs requests against a server inside the test process, with no transport in between, and
 * reduces the answers to text, parsed values or an error flag. `call` goes through `request` and
 * turns a JSON-RPC error into a small object, which `text_of` recognises, so tests can compare
 * both kinds of failure as plain strings. The fake bridge logs what the server sends on, and
 * `TempDir` ties a directory to a scope.
 */
#pragma once
// Shared by the MCP tests: servers in both modes (the bridge one on a scripted fake editor),
// calling one request, and reading a tool result's text.

#include "automation/automation_roots.hpp"
#include "automation/mcp_bridge.hpp"
#include "automation/mcp_server.hpp"
#include "automation/mcp_tool_result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mcp_test {

using Json = nlohmann::json;

// Records every request and answers with `reply` (the editor's result, or an error text).
struct FakeBridge final : automation::McpBridge {
  struct Sent {
    std::string method;
    Json params;
    // Tells which entry point was used: true for `send_read`, false for `send`.
    bool read;
  };
  std::vector<Sent> sent;
  // A test may replace this to script an answer. It runs while `lock` is held, so it must not send
  // on the same bridge again: the mutex is not recursive and the call would deadlock.
  std::function<automation::AutomationResult<Json>(const std::string &, const Json &)> reply =
      [](const std::string &, const Json &) -> automation::AutomationResult<Json> {
    return Json{{"ok", true}};
  };
  // Guards `sent` while requests are recorded. A test that reads the log while requests may still
  // be running has to take it too.
  std::mutex lock;

  automation::AutomationResult<Json> send(std::string_view method, const Json &params) override {
    return record(method, params, false);
  }
  automation::AutomationResult<Json> send_read(std::string_view method,
                                               const Json &params) override {
    return record(method, params, true);
  }
  automation::AutomationResult<Json> record(std::string_view method, const Json &params,
                                            bool read) {
    std::lock_guard guard(lock);
    sent.push_back({std::string(method), params, read});
    return reply(std::string(method), params);
  }
};

inline automation::McpServer bridge_server(const std::shared_ptr<FakeBridge> &bridge) {
  // The connector ignores both of its strings and hands out the caller's bridge, so the test keeps
  // access to the log and to `reply`.
  auto server = automation::mcp_server_bridge(
      "127.0.0.1:7000", std::string(64, 'a'),
      [&](std::string, std::string) -> std::shared_ptr<automation::McpBridge> { return bridge; });
  return std::move(*server);
}

// Roots are optional; both absent gives a session without any file access.
inline automation::McpServer headless_server(const std::optional<std::string> &read = {},
                                             const std::optional<std::string> &write = {}) {
  auto roots = automation::AutomationRoots::open(read, write);
  return automation::mcp_server_headless(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots)));
}

// Stands in for a finished handshake: it carries the parameters that a client would have sent with
// `initialize`.
inline automation::RequestContext initialized_context(std::string version = "2025-06-18") {
  automation::RequestContext context;
  context.initialize_params = std::make_shared<const Json>(
      Json{{"capabilities", Json::object()}, {"protocolVersion", version}});
  return context;
}

inline automation::RpcResult
request(const automation::McpServer &server, std::string_view method,
        const Json &params = Json::object(),
        const automation::RequestContext &context = initialized_context()) {
  return automation::handle_request(server, method, params, context);
}

// The tool result of a call that must not be a JSON-RPC error.
inline Json call(const automation::McpServer &server, std::string_view tool,
                 const Json &arguments = Json::object()) {
  // An error keeps just its message here; a test that needs the error code has to use `request`
  // instead.
  auto result = request(server, "tools/call", Json{{"arguments", arguments}, {"name", tool}});
  if (!result)
    return Json{{"rpc_error", result.error().message}};
  return *result;
}

inline std::string text_of(const Json &result) {
  if (result.contains("rpc_error"))
    return "rpc error: " + result["rpc_error"].get<std::string>();
  // Takes the last content item because a preview puts its image first and its text after it.
  return result["content"].back()["text"].get<std::string>();
}

// Throws if the text is not JSON, as with most error messages, so a test should expect success
// before using it.
inline Json value_of(const Json &result) { return Json::parse(text_of(result)); }

// An absent flag reads as false, so the `rpc_error` object made by `call` does not count as an
// error here.
inline bool is_error(const Json &result) { return result.value("isError", false); }

// The process id keeps test programs running at the same time apart. Within one process the name
// has to differ, since a second instance with the same name would wipe the directory of the first.
// Leftovers are cleared before the directory is made.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string &name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

} // namespace mcp_test
