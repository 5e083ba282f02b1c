#pragma once
// A batch of steps run on the headless session in order, each step's result charged against a
// byte budget as it is produced: {"completed", "failed", "results": [{"ok", "result"|"error"}]}.
// At most 256 steps. A step is {"command", "params", "wait"} or {"method", "params"} (a method of
// the headless server; "batch" is refused as "nested batch").

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string_view>

namespace automation {

using AllowCheck = std::function<bool(std::string_view id)>;

[[nodiscard]] AutomationResult<nlohmann::json> run_batch(HeadlessSession &session,
                                                         const nlohmann::json &steps,
                                                         bool stop_on_error, std::size_t budget,
                                                         bool escaped, const AllowCheck &allows);

// Runs `count` steps through `run` (each answering {"ok", "result"|"error"}), charging each
// result against the byte budget as it comes; stops at the budget, or at the first failure when
// `stop_on_error`. Answers {"completed", "failed", "results"}.
[[nodiscard]] nlohmann::json collect_steps(std::size_t count, std::size_t budget, bool escaped,
                                           bool stop_on_error,
                                           const std::function<nlohmann::json(std::size_t)> &run);

// The budget left after the value, or "response encoding failed: response exceeds {} bytes" /
// "response exceeds {} bytes once escaped".
[[nodiscard]] AutomationResult<std::size_t> charge_budget(std::size_t remaining, bool escaped,
                                                          const nlohmann::json &value);

} // namespace automation
