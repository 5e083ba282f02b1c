/*
 * Answers the two job commands with JSON: one handler lists job statuses, the other cancels a
 * single job or all of them. Both work on the engine's job list, and cancelling judges its outcome
 * by what is still in that list afterwards.
 */
#include "engine/job_commands.hpp"

#include "engine/engine.hpp"
#include "engine/jobs.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// JSON has no NaN or infinity, so readers of elapsedMs and progress must accept null.
nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json();
}

bool has_running_job(const Engine &engine, std::uint64_t id) {
  return std::any_of(engine.jobs.begin(), engine.jobs.end(),
                     [id](const Job &job) { return job.id == id; });
}

// Counts the jobs that left the list: 3 before and 1 after gives 2. The comparison keeps the
// unsigned subtraction from wrapping if the list has grown.
EngineResult<nlohmann::json> cancel_everything(Engine &engine) {
  const std::size_t before = engine.jobs.size();
  cancel_all_jobs(engine);
  const std::size_t after = engine.jobs.size();
  return nlohmann::json{{"cancelled", before > after ? before - after : 0}};
}

} // namespace

nlohmann::json job_status_value(const JobStatus &status) {
  nlohmann::json value = nlohmann::json::object();
  value["command"] = status.command;
  value["document"] = status.document ? nlohmann::json(*status.document) : nlohmann::json();
  value["elapsedMs"] = finite_or_null(status.elapsed_ms);
  // Unlike document, which is null when unset, error and result are left out entirely.
  if (status.error)
    value["error"] = *status.error;
  value["id"] = status.id;
  value["label"] = status.label;
  value["message"] = status.message;
  value["progress"] = finite_or_null(static_cast<double>(status.progress));
  if (status.result)
    value["result"] = status.result->json();
  value["state"] = status.state;
  return value;
}

EngineResult<nlohmann::json> run_jobs_list(Engine &engine, const nlohmann::json &) {
  nlohmann::json jobs = nlohmann::json::array();
  for (const JobStatus &status : all_job_statuses(engine))
    jobs.push_back(job_status_value(status));
  return nlohmann::json{{"jobs", std::move(jobs)}};
}

EngineResult<nlohmann::json> run_jobs_cancel(Engine &engine, const nlohmann::json &params) {
  if (!params.is_object() || !params.contains("job") || params["job"].is_null())
    return cancel_everything(engine);
  const nlohmann::json &job = params["job"];
  std::uint64_t id = 0;
  // Integers built in code may be stored as signed, so non-negative ones are accepted below too;
  // -1, 2.5 and "2" are rejected.
  if (job.is_number_unsigned())
    id = job.get<std::uint64_t>();
  else if (job.is_number_integer() && job.get<std::int64_t>() >= 0)
    id = static_cast<std::uint64_t>(job.get<std::int64_t>());
  else
    return std::unexpected(EngineError::invalid_params("jobs.cancel", "`job` must be a job id"));
  if (cancel_job(engine, id))
    return nlohmann::json{{"cancelled", 1}};
  // Reached only after cancel_job refused, so an id still listed is a job that cannot be stopped.
  if (has_running_job(engine, id))
    return std::unexpected(
        EngineError::message("printing cannot be cancelled here; use the system print queue"));
  return std::unexpected(EngineError::message(fmt::format("no running job {}", id)));
}

} // namespace engine
