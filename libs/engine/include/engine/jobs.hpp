#pragma once
// Starting background jobs, and committing, polling, waiting for, listing and cancelling them.
//
// A job's body runs on its own thread with copies of its inputs, a cancel check and a progress
// sink, and sends one message. The engine's thread commits it later (poll or wait) only when the
// job's document is still open and still in the very state the job started from; the commit runs
// with that document active and the command context of the job's start, and is followed by the
// after-command bookkeeping. With the job scope off, the body and commit run inline instead.

#include "engine/engine.hpp"
#include "engine/job.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct JobStart {
  std::string title;        // names the job in the "second background job" message
  std::string label;        // shown for the job
  bool document_job = true; // works on the active document
};

// {"job": id} with the job parked for take-over, or the inline result with the scope off.
[[nodiscard]] EngineResult<nlohmann::json> start_background_job(Engine &engine, JobStart start,
                                                                JobBody body, JobCommit commit);

// "internal error: job result type mismatch": a commit handed an output of another job kind.
EngineError job_output_mismatch();

// Typed form: Body is JobControl -> EngineResult<Out>, Commit is (Engine &, Out) -> result.
// Json is never given. It makes the JSON results depend on a template parameter (as passing the
// body on unconverted makes the call below), so that the JSON type need only be complete where
// the template is used, and this header can keep to the forward declarations.
template <class Out, class Body, class Commit, class Json = nlohmann::json>
[[nodiscard]] EngineResult<Json> start_typed_job(Engine &engine, JobStart start, Body body,
                                                 Commit commit) {
  auto erased = [body = std::move(body)](const JobControl &control) -> JobMessage {
    EngineResult<Out> out = body(control);
    if (!out)
      return std::unexpected(std::move(out.error()));
    return make_job_output<Out>(std::move(*out));
  };
  JobCommit erased_commit = [commit = std::move(commit)](Engine &e,
                                                         JobOutput output) -> EngineResult<Json> {
    Out *typed = job_output_as<Out>(output);
    if (!typed)
      return std::unexpected(job_output_mismatch());
    return commit(e, std::move(*typed));
  };
  return start_background_job(engine, std::move(start), std::move(erased),
                              std::move(erased_commit));
}

// Ends a job scope: clears it and the per-command context and takes `pending_job` out. After a
// failure a job started in the scope is cancelled and dropped and the failure returned (a
// missing layer explained when no job was started). After a success the job gets the command
// id, its parameters and changes-document flag and joins `jobs`; the answer is its id, or
// nothing when no job was started.
[[nodiscard]] EngineResult<std::optional<std::uint64_t>>
take_over_job(Engine &engine, std::optional<EngineError> failure, std::string command,
              nlohmann::json params, bool changes_document);

// Polls every running job once without blocking, commits the finished ones, releases ended
// cancelled threads and hands out the notices.
std::vector<JobNotice> wait_for_jobs(Engine &engine);
// Blocks until the job ended and answers its outcome as the command's.
[[nodiscard]] EngineResult<nlohmann::json> finish_command(Engine &engine, std::uint64_t job_id);

// False for an unknown id and for print jobs; the job's document is not changed.
[[nodiscard]] bool cancel_job(Engine &engine, std::uint64_t job_id);
void cancel_all_jobs(Engine &engine);

JobStatus job_status(const Job &job);
// Running jobs in order, then the kept finished ones, oldest first.
std::vector<JobStatus> all_job_statuses(const Engine &engine);

} // namespace engine
