/*
 * Runs a command by its id and handles what surrounds it: automation refusal, the clipboard,
 * timing and the status line. run_command makes the checks, calls engine_run for the work, then
 * shows the outcome and exports a copy. engine_run waits for the result or starts a job, depending
 * on app.background_jobs.
 */
#include "app/command_entry.hpp"

#include "app/clipboard_exchange.hpp"
#include "app/command_automation.hpp"
#include "app/editor_app.hpp"

#include "editor_ui/translate.hpp"
#include "engine/jobs.hpp"
#include "engine/run_command.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <utility>

namespace app {

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A failed command shows its text as an error; a successful one that dropped colour samplers
// says how many, and otherwise clears an error and leaves a plain message standing.
void show_outcome(EditorApp &app, const CommandResult &outcome) {
  if (!outcome) {
    app.status_message = outcome.error();
    app.status_is_error = true;
    return;
  }
  // The exchange sets the count back to 0, so the next command doesn't report the same points
  // again.
  if (const auto removed = std::exchange(app.engine.dropped_points, 0)) {
    app.status_message = ui::fill_placeholders(
        ui::tr_plural(removed, "{n} sample point removed", "{n} sample points removed"),
        {{"n", std::to_string(removed)}});
    app.status_is_error = false;
  } else if (app.status_is_error) {
    app.status_message.clear();
    app.status_is_error = false;
  }
}

} // namespace

CommandResult engine_run(EditorApp &app, std::string_view id, nlohmann::json params) {
  if (!app.background_jobs) {
    auto done = engine::execute_and_wait(app.engine, id, std::move(params));
    if (!done)
      return std::unexpected(done.error().display());
    return std::move(*done);
  }
  auto outcome = engine::run_command(app.engine, id, std::move(params), true);
  if (!outcome)
    return std::unexpected(outcome.error().display());
  // A command that finished at once has no job and returns its value directly. Otherwise the
  // reply, such as {"job": 7, "pending": true}, says only that the work has started.
  if (!outcome->job)
    return outcome->value.json();
  app.last_started_job = outcome->job;
  app.status_message.clear();
  app.status_is_error = false;
  return nlohmann::json{{"job", *outcome->job}, {"pending", true}};
}

CommandResult run_command(EditorApp &app, std::string_view id, nlohmann::json params) {
  AutomationCommandScope automation(app);
  if (auto refused = automation.refusal(id, params))
    return std::unexpected(std::move(*refused));
  automation.silence_script_events();
  // Taken and cleared for any command that isn't refused, so the flag can't linger and make a
  // later paste skip its import.
  const bool import_done = std::exchange(app.clipboard_import_done, false);
  // When there is nothing to paste, the engine isn't called and the last command and its time stay
  // as they were.
  if (is_clipboard_paste(id))
    if (auto nothing = prepare_paste(app, import_done))
      return *nothing;
  const auto start = std::chrono::steady_clock::now();
  CommandResult outcome = engine_run(app, id, std::move(params));
  app.last_command = std::string(id);
  app.last_command_ms = milliseconds_since(start);
  show_outcome(app, outcome);
  // Must follow the run, because the export reads the clipboard that the command has just filled.
  // A failed copy or cut exports nothing.
  if (outcome && is_clipboard_copy(id)) {
    app.clipboard_from_system = false;
    copy_to_system_clipboard(app);
  }
  return outcome;
}

} // namespace app
