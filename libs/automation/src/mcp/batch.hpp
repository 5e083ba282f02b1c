#pragma once
// A batch of steps run on the headless session in order, each step's result charged against a
// byte budget as it is produced: {"completed", "failed", "results": [{"ok", "result"|"error"}]}.
// At most 256 steps. A step is {"command", "params", "wait"} or {"method", "params"} (a method of
// the headless server; "batch" is refused as "nested batch").

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace automation {

using AllowCheck = std::function<bool(std::string_view id)>;

// The budget state of one batch: the bytes still available for entries, and whether each entry
// is charged as if it were itself put into a JSON string (its quotation marks and backslashes
// counted twice).
struct ResponseBudget {
  std::uint64_t available = 0;
  bool escaped = false;
};

// Charges one entry: its compact length and one separator byte. Fails, leaving the budget as it
// was, with "response encoding failed: response exceeds {} bytes" or "response exceeds {} bytes
// once escaped" when the entry does not fit below the bytes available.
[[nodiscard]] AutomationResult<void> charge_budget(ResponseBudget &budget,
                                                   const nlohmann::json &entry);

// Runs "steps" (at most MAX_BATCH_STEPS) of `params`, stopping after the first failure unless
// "stopOnError" is false, and always when an entry does not fit the budget. Fails only for a
// missing or non-array "steps" ("batch needs `steps`") and too many steps; nothing runs then.
[[nodiscard]] AutomationResult<nlohmann::json> batch(HeadlessSession &session,
                                                     const nlohmann::json &params,
                                                     std::size_t budget, bool escaped,
                                                     const AllowCheck &allows);

// Runs `count` steps through `run` (each answering {"ok", "result"|"error"}), charging each
// entry as it comes; stops at the budget, or at the first failure when `stop_on_error`.
// Answers {"completed", "failed", "results"}.
[[nodiscard]] nlohmann::json collect_steps(std::size_t count, ResponseBudget budget,
                                           bool stop_on_error,
                                           const std::function<nlohmann::json(std::size_t)> &run);

} // namespace automation
