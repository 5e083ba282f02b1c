/*
 * Turns a playback result that carries "failed" into one line of text, or gives nothing for other
 * commands and results. Missing or mistyped members fall back to an empty name, step 1 and
 * "unknown error".
 */
#include "engine/action_report.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {

std::optional<std::string> action_error_report(std::string_view id, const nlohmann::json &result) {
  if (id != "actions.play" && id != "actions.conditional")
    return std::nullopt;
  if (!result.is_object() || !result.contains("failed"))
    return std::nullopt;
  const auto &failed = result["failed"];
  // The null default lets a missing "action" fail the string test, so result["action"] is read
  // only when it exists.
  const auto action = result.value("action", nlohmann::json()).is_string()
                          ? result["action"].get<std::string>()
                          : std::string();
  // The result counts steps from 0 and the text from 1, so failed step 2 reads as step 3.
  std::uint64_t step = 1;
  std::string error = "unknown error";
  if (failed.is_object()) {
    // Results built in code hold signed integers, parsed ones unsigned: both count.
    if (const auto it = failed.find("step");
        it != failed.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
      step = it->get<std::uint64_t>() + 1;
    if (const auto it = failed.find("error"); it != failed.end() && it->is_string())
      error = it->get<std::string>();
  }
  return fmt::format("action `{}` step {} failed: {}", action, step, error);
}

} // namespace engine
