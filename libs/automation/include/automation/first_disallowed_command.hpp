#pragma once
// The first engine command that a control request would run and the server's allow-list
// refuses: "engine.execute" and "ui.menu.invoke" name it in "command" (else "id"),
// "ui.dialog.open" in "command" when its "kind" is "command" or "Command", and "batch" in each
// step, nested methods judged by the same rules. None without a list. Reads only.

#include "automation/mcp_allow_list.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace automation {

std::optional<std::string> first_disallowed_command(const CommandAllowlist *allowlist,
                                                    std::string_view method,
                                                    const nlohmann::json &params);

} // namespace automation
