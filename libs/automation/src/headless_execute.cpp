/*
 * Runs one engine command for a session and returns its value, or a job number when the caller
 * does not wait. In a session with restricted access, video rendering is diverted to
 * headless_render_video and every other command must pass check_guarded_command before the engine
 * runs it.
 */
#include "automation/headless_execute.hpp"

#include "automation/command_guard.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"
#include "mcp/render_video.hpp"

#include <nlohmann/json.hpp>

namespace automation {

AutomationResult<nlohmann::json> headless_execute(HeadlessSession &session, std::string_view id,
                                                  const std::optional<nlohmann::json> &params,
                                                  bool wait) {
  nlohmann::json given = params ? *params : nlohmann::json::object();
  if (session.access.kind != FileAccess::Kind::Unrestricted) {
    // Frames rendered for a control client land beneath the write root; the engine's own
    // handler would write wherever it is told.
    if (id == "file.export.renderVideo") {
      (void)engine::wait_for_jobs(session.engine);
      ProgressReporter reporter = unwatched_reporter();
      return headless_render_video(session, given, reporter);
    }
    // The check must see the parameters before they are moved into run_command below.
    if (auto checked = check_guarded_command(id, given); !checked)
      return std::unexpected(std::move(checked.error()));
  }
  (void)engine::wait_for_jobs(session.engine);
  // The last argument is the reverse of wait. A job may come back even to a waiting caller, so the
  // outcome is tested for one.
  auto outcome = engine::run_command(session.engine, id, std::move(given), !wait);
  if (!outcome)
    return std::unexpected(AutomationError::from_engine(std::move(outcome.error())));
  if (outcome->job) {
    if (!wait)
      return nlohmann::json{{"job", *outcome->job}, {"running", true}};
    // Turns the started job into its final result, so a waiting caller gets a value or the job's
    // error.
    auto finished = engine::finish_command(session.engine, *outcome->job);
    if (!finished)
      return std::unexpected(AutomationError::from_engine(std::move(finished.error())));
    return std::move(*finished);
  }
  // Without a job the command is already complete, and its value is returned whatever wait says.
  return outcome->value.json();
}

} // namespace automation
