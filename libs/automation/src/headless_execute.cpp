#include "automation/headless_execute.hpp"

#include "automation/command_guard.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

namespace automation {

AutomationResult<nlohmann::json> headless_execute(HeadlessSession &session, std::string_view id,
                                                  const std::optional<nlohmann::json> &params,
                                                  bool wait) {
  nlohmann::json given = params ? *params : nlohmann::json::object();
  if (session.access.kind != FileAccess::Kind::Unrestricted) {
    // Frames rendered for a control client must land beneath the write root; that rendering is
    // not built yet, and the engine's own handler writes wherever it is told.
    if (id == "file.export.renderVideo")
      return std::unexpected(
          AutomationError::message("rendering video frames beneath the automation write root is "
                                   "not part of this build yet"));
    if (auto checked = check_guarded_command(id, given); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  (void)engine::wait_for_jobs(session.engine);
  auto outcome = engine::run_command(session.engine, id, std::move(given), !wait);
  if (!outcome)
    return std::unexpected(AutomationError::from_engine(std::move(outcome.error())));
  if (outcome->job) {
    if (!wait)
      return nlohmann::json{{"job", *outcome->job}, {"running", true}};
    auto finished = engine::finish_command(session.engine, *outcome->job);
    if (!finished)
      return std::unexpected(AutomationError::from_engine(std::move(finished.error())));
    return std::move(*finished);
  }
  return outcome->value.json();
}

} // namespace automation
