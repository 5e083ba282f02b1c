#pragma once
// "jobs.list" and "jobs.cancel": the background jobs as JSON, and cancelling one or all of them.
// Print jobs are never cancelled here (the system print queue owns them) and are not counted.

#include "engine/command_spec.hpp"
#include "engine/job.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine {

// One job description: "command", "document", "elapsedMs", "error"?, "id", "label", "message",
// "progress", "result"?, "state".
nlohmann::json job_status_value(const JobStatus &status);

// {"jobs": [...]}: running jobs in order, then the kept finished ones, oldest first.
[[nodiscard]] EngineResult<nlohmann::json> run_jobs_list(Engine &engine,
                                                         const nlohmann::json &params);
// {"cancelled": n}; without "job" (or with null) every running job is cancelled.
[[nodiscard]] EngineResult<nlohmann::json> run_jobs_cancel(Engine &engine,
                                                           const nlohmann::json &params);

} // namespace engine
