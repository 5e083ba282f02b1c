#pragma once
// One control-protocol request as it travels: {"id", "method", "params"}. The id is any JSON
// value, chosen by the client and copied into the reply; params are null when absent. Other
// members of a request line are ignored.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace automation {

struct ControlRequest {
  nlohmann::json id;
  std::string method;
  nlohmann::json params;
};

// The request a parsed line holds; none unless it is an object with a string "method".
std::optional<ControlRequest> control_request(const nlohmann::json &value);

// The compact line with the members in the order id, method, params, and its LF.
std::string control_request_line(const ControlRequest &request);

} // namespace automation
