#pragma once
// The bridge client: one authenticated loopback connection to a running editor's control
// endpoint, carrying one control request at a time. The connection is made and authenticated
// ("auth" with the token) on the first call, kept between calls, and made again after 25 idle
// seconds or any failure. Callers wait for the connection in arrival order.
//
// Every failure says whether a retry is safe: "bridge: `{method}` failed: {why}; the request was
// not sent", "...; operation may have completed; inspect state before retrying", or a timeout
// after 55 s. A read (bridge_send_flagged) is tried once more at once after a connection
// failure; nothing else is ever sent twice. The editor's own error replies come back as
// "app: {}"; size limits (1,048,576-byte requests, 8,388,608-byte replies) as plain messages.

#include "automation/automation_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace automation {

struct BridgeTimings {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds auth{5000};
  std::chrono::milliseconds request_timeout{55000}; // one exchange: write plus reply
  std::chrono::milliseconds idle_limit{25000};      // a kept connection idle this long is closed
};

struct BridgeClient;

// Checks the address ("127.0.0.1", "localhost", "[::1]" or "::1" before the last ':') and the
// token (64 hexadecimal digits, kept in lower case); connects nothing.
[[nodiscard]] AutomationResult<std::shared_ptr<BridgeClient>>
bridge_client_new(std::string address, std::string_view token, BridgeTimings timings = {});

[[nodiscard]] AutomationResult<nlohmann::json>
bridge_send(BridgeClient &client, std::string_view method, const nlohmann::json &params);
// The same for a request that only reads state.
[[nodiscard]] AutomationResult<nlohmann::json>
bridge_send_flagged(BridgeClient &client, std::string_view method, const nlohmann::json &params);

} // namespace automation
