/*
 * Runs queued control requests and sees that their replies are sent. `drain_control_requests`
 * empties the queue, and `run_request` either answers at once or moves the reply to the list that
 * suits the outcome: a job, a screenshot or another delayed answer. `pump_command_jobs` later
 * answers the requests that wait for a job, so it has to be called repeatedly while such jobs run.
 */
#include "app/control_requests.hpp"

#include "app/control_methods.hpp"
#include "app/control_screenshot.hpp"
#include "app/editor_app.hpp"

#include "engine/jobs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <type_traits>
#include <variant>

namespace app {

namespace {

bool job_running(const EditorApp &app, std::uint64_t id) {
  return std::any_of(app.engine.jobs.begin(), app.engine.jobs.end(),
                     [id](const engine::Job &job) { return job.id == id; });
}

void run_request(EditorApp &app, PendingControlRequest &request) {
  // The hook is replaced for this one request and put back before the outcome is handled, so
  // commands from other sources keep their own.
  auto remembered = app.engine.command_hook;
  if (app.automation_file_check)
    app.engine.command_hook = app.automation_file_check;
  ControlOutcome outcome = handle_control_request(app, request.method, request.params);
  app.engine.command_hook = std::move(remembered);
  // A reply is either sent here or moved out of the request; the caller clears the request
  // afterwards, so a reply left in it would be lost.
  std::visit(
      [&](auto &result) {
        using Kind = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<Kind, ControlReply>)
          (void)request.reply->send(std::move(result.reply.json()));
        else if constexpr (std::is_same_v<Kind, AwaitJob>)
          app.job_wait_replies.push_back({result.job, std::move(request.reply)});
        else if constexpr (std::is_same_v<Kind, ScreenshotPending>)
          park_screenshot(app, std::move(result), std::move(request.reply), control_clock_ms());
        else
          app.control_window.parked_replies.push_back(std::move(request.reply));
      },
      outcome);
}

// Notices of the recovery job go back to the engine for the recovery poll to take.
void take_job_notices(EditorApp &app) {
  for (auto &notice : engine::wait_for_jobs(app.engine)) {
    // The id is compared with the active recovery job, so this case is tested before failure: a
    // failed recovery does not reach the status line here.
    if (app.recovery.active && notice.id == app.recovery.active->job) {
      app.engine.job_notices.push_back(std::move(notice));
    } else if (const auto *failed = std::get_if<engine::JobFailed>(&notice.result)) {
      app.status_message = failed->message;
      app.status_is_error = true;
    }
  }
}

} // namespace

void drain_control_requests(EditorApp &app) {
  if (!app.control_requests)
    return;
  // Nothing a request runs can reach the queue while it is drained.
  ControlReceiver requests = std::move(*app.control_requests);
  // Moving from an optional leaves it engaged, so it is emptied by hand. A nested call then
  // returns at the test above.
  app.control_requests.reset();
  std::optional<PendingControlRequest> request;
  while (requests.try_receive(request) == engine::ReceiveStatus::Message) {
    // A request that cannot be claimed is dropped without being run.
    if (claim_control_request(*request))
      run_request(app, *request);
    request.reset();
  }
  // Put back once the queue has nothing more to give, or later calls would return at once.
  app.control_requests = std::move(requests);
}

void pump_command_jobs(EditorApp &app) {
  if (!app.engine.jobs.empty())
    take_job_notices(app);
  for (auto it = app.job_wait_replies.begin(); it != app.job_wait_replies.end();) {
    // A job still in the engine's list keeps its reply waiting for a later call.
    if (job_running(app, it->job)) {
      ++it;
      continue;
    }
    // The job has ended and committed: its outcome is kept with the recent jobs.
    auto finished = engine::finish_command(app.engine, it->job);
    (void)it->reply->send(finished ? control_ok(std::move(*finished))
                                   : control_error(finished.error().display()));
    // Erasing gives the next element, so the iterator is not advanced again.
    it = app.job_wait_replies.erase(it);
  }
}

} // namespace app
