#pragma once
// The failure a played action reports in its result: for "actions.play" and
// "actions.conditional" whose result holds "failed", the text "action `{}` step {} failed: {}"
// (the result's "action", the failed step counted from 1, its "error"); none otherwise.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::optional<std::string> action_error_report(std::string_view id, const nlohmann::json &result);

} // namespace engine
