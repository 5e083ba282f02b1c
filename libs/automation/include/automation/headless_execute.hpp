#pragma once
// Running one catalogue command by id on a headless session. Finished background jobs are
// applied first (without waiting for running ones). With `wait` the result is the command's
// final result, also when it ran as a job; without it a command that started a job answers
// {"job": id, "running": true} and the job is applied by a later poll. Engine errors come back
// as AutomationError of kind Engine with the engine's own text.

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace automation {

[[nodiscard]] AutomationResult<nlohmann::json>
headless_execute(HeadlessSession &session, std::string_view id,
                 const std::optional<nlohmann::json> &params, bool wait);

} // namespace automation
