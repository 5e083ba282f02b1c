#pragma once
// The bridge's address check, shared by the bridge client and the MCP server's bridge mode: the
// host before the last ':' must be "127.0.0.1", "localhost", "[::1]" or "::1", so a control
// token is never sent off the machine.

#include "automation/automation_error.hpp"

#include <string_view>

namespace automation {

[[nodiscard]] AutomationResult<void> check_loopback_address(std::string_view address);

} // namespace automation
