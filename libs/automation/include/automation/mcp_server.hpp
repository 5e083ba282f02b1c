#pragma once
// The MCP server state and its request handling. One McpServer exists per `sorvanta-cli mcp`
// process: the mode (headless on a private session scoped by the automation roots, or bridge to
// a running editor), the optional `--commands` allow-list and the tool catalogue. It is built
// before serving starts and never changes afterwards, so concurrent requests read it freely;
// headless engine work is serialised by the session's one lock.
//
// handle_request answers one client request (method and params, "_meta" included) under the
// protocol revision that governs it: a JSON result, or a JSON-RPC error. It never throws.

#include "automation/control_protocol.hpp"
#include "automation/mcp_allow_list.hpp"
#include "automation/mcp_bridge.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace automation {

struct ToolCatalogue;

struct JsonRpcError {
  int code = 0;
  std::string message;
  std::shared_ptr<const nlohmann::json> data; // none: no "data"
};

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;
inline constexpr int kUnsupportedVersion = -32022;

using RpcResult = std::expected<nlohmann::json, JsonRpcError>;

// A request's surroundings: the client's "initialize" params once the session has them, the
// request's cancellation flag and the way to send a notification to the client.
struct RequestContext {
  std::shared_ptr<const nlohmann::json> initialize_params;
  std::shared_ptr<const std::atomic<bool>> cancelled;
  std::function<void(const nlohmann::json &notification)> notify;

  bool is_cancelled() const { return cancelled && cancelled->load(); }
};

struct McpBackend {
  enum class Mode : std::uint8_t { Headless, Bridge };
  Mode mode = Mode::Headless;
  std::shared_ptr<SharedSession> session; // headless
  std::shared_ptr<McpBridge> bridge;      // bridge
};

struct McpServer {
  std::shared_ptr<const CommandAllowlist> allow_list;
  std::shared_ptr<const McpBackend> backend;
  std::shared_ptr<const ToolCatalogue> catalogue;

  bool headless() const { return backend->mode == McpBackend::Mode::Headless; }
  // Without a list every id is allowed.
  bool allows(std::string_view id) const { return !allow_list || allow_list->allows(id); }
};

McpServer mcp_server_new(McpBackend backend);
// A headless server on a new session scoped by the roots.
McpServer mcp_server_headless(std::shared_ptr<const AutomationRoots> roots);
// The address's host must be loopback and the token 64 hexadecimal digits (kept lower-cased);
// nothing is connected. `bridge` is the client that will carry the requests.
[[nodiscard]] std::expected<McpServer, std::string> mcp_server_bridge(
    std::string_view address, std::string_view token,
    const std::function<std::shared_ptr<McpBridge>(std::string address, std::string token)>
        &make_bridge);

// The same with the bridge client of mcp_bridge_client.hpp carrying the requests.
[[nodiscard]] std::expected<McpServer, std::string> mcp_server_bridge(std::string_view address,
                                                                      std::string_view token);

[[nodiscard]] RpcResult handle_request(const McpServer &server, std::string_view method,
                                       const nlohmann::json &params, const RequestContext &context);

// The protocol revision "initialize" agrees on for the one the client asked for.
std::string agreed_revision(const nlohmann::json &initialize_params);

} // namespace automation
