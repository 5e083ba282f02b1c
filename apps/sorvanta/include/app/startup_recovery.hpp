#pragma once
// Reopening the crash-recovery autosaves an earlier run left behind.
//
// On the first frame, when "fileHandling.recoverOnLaunch" is on, the recoverable autosaves are
// queued; they are then reopened one at a time, each as a background job of the engine labelled
// "Recovering {name}" (inline when background jobs are off). A recovered document keeps the path
// it had before the crash and counts as modified, its revision counts as autosaved and its later
// autosaves go on under the same recovery key. Every outcome reaches the status message; a
// failure also posts an error notice, a cancel drops the rest of the queue (those autosaves stay
// in the recovery folder). Main thread only.

#include "app/app_services.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace app {

struct EditorApp;

struct ActiveRecovery {
  std::uint64_t job = 0;
  std::string key;
  std::string label;
};

struct StartupRecovery {
  bool scan_done = false;
  std::deque<RecoverableAutosave> queue;
  std::optional<ActiveRecovery> active;
};

// Once per process: queues the recoverable autosaves when the preference asks for it.
void scan_recoverable_autosaves(EditorApp &app);
// Starts the next queued recovery unless one runs.
void start_recovery_job(EditorApp &app);
// Commits finished jobs and ends the recovery whose job finished.
void poll_recovery_jobs(EditorApp &app);
// Reports a finished recovery from its result {"documentId", "revision", "firstDocument"}.
void report_recovery_result(EditorApp &app, const std::string &key, const nlohmann::json &result);

// Adds the document under `path` as modified, keeping the active document active when there is
// one; answers the recovery result.
nlohmann::json install_recovered_document(engine::Engine &engine, doc::Document document,
                                          std::optional<std::string> path);

} // namespace app
