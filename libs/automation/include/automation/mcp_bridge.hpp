#pragma once
// What the MCP server needs of a bridge to a running editor's control server: one control
// request (method and params) answered with the reply's result or an AutomationError ("bridge:
// ..." for a transport failure, "app: ..." for the editor's own error). A read may be sent once
// more after a lost connection; every other request is sent at most once. Implementations are
// shared by every tool call and must allow concurrent calls.

#include "automation/automation_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace automation {

class McpBridge {
public:
  virtual ~McpBridge() = default;
  [[nodiscard]] virtual AutomationResult<nlohmann::json> send(std::string_view method,
                                                              const nlohmann::json &params) = 0;
  [[nodiscard]] virtual AutomationResult<nlohmann::json>
  send_read(std::string_view method, const nlohmann::json &params) = 0;
};

} // namespace automation
