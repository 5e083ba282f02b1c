#pragma once
// The first engine command that a control request would run and the server's allow-list
// refuses: "engine.execute" and "ui.menu.invoke" name it in "command" (else "id"),
// "ui.dialog.open" in "command" when its "kind" is "command" or "Command", and "batch" in each
// step, nested methods judged by the same rules. None without a list.

#include "automation/mcp_server.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace automation {

std::optional<std::string> refused_control_command(const McpServer &server, std::string_view method,
                                                   const nlohmann::json &params);

} // namespace automation
