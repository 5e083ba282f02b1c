#pragma once
// The frame's side of the control server's queue: once per frame every queued request is taken
// in arrival order, refused with the not-run text when it waited past its deadline or its
// connection gave up, and otherwise run on the main thread with the automation file-access
// check lent to the engine. A request that waits for a background job is answered by the job
// poll once the job has ended, a screenshot when its image arrives (control_screenshot.hpp) and
// simulated input once the frames have consumed it.

#include "app/control_server.hpp"

#include <cstdint>
#include <memory>

namespace app {

struct EditorApp;

struct JobWaitReply {
  std::uint64_t job = 0;
  std::shared_ptr<engine::Sender<nlohmann::json>> reply;
};

void drain_control_requests(EditorApp &app);
// Commits the engine's finished jobs, shows a failed one on the status bar and answers the
// requests that waited for a job that has ended.
void pump_command_jobs(EditorApp &app);

} // namespace app
