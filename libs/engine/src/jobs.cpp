// Starting background jobs: the job record, its thread, and the inline run without a job scope.

#include "engine/jobs.hpp"

#include "engine/doc_path.hpp"
#include "engine/run_command.hpp"
#include "thread_context.hpp"

#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <system_error>

namespace engine {

// Milliseconds since the system clock's epoch, with fractions kept.
double wall_clock_ms() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(now).count();
}

// The fraction only rises: with 0.5 stored, a report of 0.3 is ignored and 1.7 is clamped to 1. A
// NaN or infinite fraction is skipped, but its text still counts, and an empty text leaves the
// last message in place.
void report_job_progress(JobProgress &progress, float fraction, std::string_view text) {
  if (std::isfinite(fraction)) {
    const float clamped = std::clamp(fraction, 0.0f, 1.0f);
    float stored = progress.fraction.load();
    // A failed exchange reloads stored, so the test runs again against the newer value and a
    // higher fraction from another thread is not overwritten.
    while (clamped > stored && !progress.fraction.compare_exchange_weak(stored, clamped)) {
    }
  }
  if (!text.empty()) {
    std::lock_guard lock(progress.message_lock);
    if (progress.message != text)
      progress.message = std::string(text);
  }
}

// Returns a copy made under the lock, because the job thread may replace the string at any moment.
std::string job_progress_message(JobProgress &progress) {
  std::lock_guard lock(progress.message_lock);
  return progress.message;
}

namespace {

// Both callbacks hold the shared pointer by value, so the progress object lives as long as either
// of them, even after the job is gone.
JobControl control_for(const std::shared_ptr<JobProgress> &progress) {
  return {[progress] { return progress->cancelled.load(); },
          [progress](float fraction, std::string_view text) {
            report_job_progress(*progress, fraction, text);
          }};
}

// Used by both the background thread and run_inline, so a body is guarded in the same way on
// either path.
JobMessage run_body_guarded(const JobBody &body, const JobControl &control,
                            const std::string &label) {
  return guard_faults<JobMessage>(label, [&] { return body(control); });
}

void name_this_thread(std::uint64_t id) {
  // The system keeps at most 15 bytes of a thread name.
  std::string name = fmt::format("lumivandre-job-{}", id);
  name.resize(std::min<std::size_t>(name.size(), 15));
  pthread_setname_np(pthread_self(), name.c_str());
}

// Everything the job thread works with, handed over by value. It holds no Engine reference: the
// body computes from its own data, and the engine is changed later by the commit.
struct ThreadInputs {
  std::uint64_t id = 0;
  Sender<JobMessage> sender;
  std::string label;
  std::optional<std::string> path;
  std::shared_ptr<JobProgress> progress;
  SharedHook hook;
  JobBody body;
  // Shared with Job::thread_ended, which lets wait_for_jobs see that the thread is nearly over.
  std::shared_ptr<std::atomic<bool>> ended;
};

// The inner block closes the hook and path scopes before the clean-up that follows it.
void job_thread_main(ThreadInputs inputs) {
  name_this_thread(inputs.id);
  {
    HookScope hook_scope(inputs.hook);
    DocPathScope path_scope = doc_path_scope_enter(inputs.path);
    JobMessage message = run_body_guarded(inputs.body, control_for(inputs.progress), inputs.label);
    // A gone receiver means the job was cancelled: nobody wants its result any more.
    (void)inputs.sender.send(std::move(message));
  }
  // Whatever the body captured is released on this thread, before the flag announces the end.
  // Setting the flag stays last, because wait_for_jobs joins as soon as it reads true.
  inputs.body = nullptr;
  inputs.sender = Sender<JobMessage>();
  inputs.ended->store(true);
}

// Runs body and commit one after the other on the calling thread, with no job record or id. A
// failed body returns its error and the commit is skipped.
EngineResult<nlohmann::json> run_inline(Engine &engine, const JobBody &body,
                                        const JobCommit &commit, const std::string &label) {
  auto progress = engine.inline_progress ? engine.inline_progress : std::make_shared<JobProgress>();
  JobMessage output = run_body_guarded(body, control_for(progress), label);
  if (!output)
    return std::unexpected(std::move(output.error()));
  return commit(engine, std::move(*output));
}

} // namespace

EngineError job_output_mismatch() {
  return EngineError::message("internal error: job result type mismatch");
}

// Starts the thread and parks the job in engine.pending_job; take_over_job then moves it into the
// job list. Outside a job scope the work runs at once and the caller gets the commit's own result
// instead of a job id.
EngineResult<nlohmann::json> start_background_job(Engine &engine, JobStart start, JobBody body,
                                                  JobCommit commit) {
  if (!engine.job_scope)
    return run_inline(engine, body, commit, start.label);
  // There is room for one pending job, and a second would overwrite the first.
  if (engine.pending_job)
    return std::unexpected(EngineError::message(
        fmt::format("`{}` started a second background job in one command", start.title)));

  auto progress = std::make_shared<JobProgress>();
  auto [sender, receiver] = make_channel<JobMessage>();
  // The id is taken before the thread starts, so a failed start leaves a gap in the numbering.
  const std::uint64_t id = ++engine.next_job_id;

  Job job;
  job.id = id;
  job.started_ms = wall_clock_ms();
  // Copied now because take_over_job clears both on the engine; commit_on_document puts them back
  // for the commit.
  job.coalesce = engine.coalesce_key;
  job.channel_target = engine.channel_target;
  job.label = start.label;
  job.progress = progress;
  job.receiver = std::move(receiver);
  job.thread_ended = std::make_shared<std::atomic<bool>>(false);
  const DocumentEntry *entry = active_entry(engine);
  // Without this block job.document stays empty, and apply_job_message skips its closed and
  // changed checks.
  if (start.document_job && entry) {
    job.document = entry->state->id;
    job.start_selection =
        JobSelection{entry->active_layer, entry->anchor_layer, entry->selected_layers};
    job.base_state = entry->state;
  }

  ThreadInputs inputs{id,
                      std::move(sender),
                      start.label,
                      entry && entry->path ? entry->path : std::nullopt,
                      progress,
                      engine_hook(engine),
                      std::move(body),
                      job.thread_ended};
  // std::thread reports a failed start by throwing. pending_job is still unset at that point, so
  // no half-made job is left on the engine.
  try {
    job.thread = JobThread(std::thread(job_thread_main, std::move(inputs)));
  } catch (const std::system_error &failure) {
    return std::unexpected(
        EngineError::message(fmt::format("could not start a background job: {}", failure.what())));
  }
  // The commit stays with the job and never goes to the thread, since it changes the engine.
  job.commit = std::move(commit);
  job.changes_document = true;
  engine.pending_job = std::move(job);
  return nlohmann::json{{"job", id}};
}

// Ends the job scope of a command and settles what it left behind. A failure returns the error,
// success without a job returns an empty value, and success with a job returns its id.
EngineResult<std::optional<std::uint64_t>> take_over_job(Engine &engine,
                                                         std::optional<EngineError> failure,
                                                         std::string command, nlohmann::json params,
                                                         bool changes_document) {
  // Cleared before any return, so these settings do not leak into the next command on any path.
  engine.job_scope = false;
  engine.coalesce_key.reset();
  engine.channel_target.reset();
  std::optional<Job> job = std::exchange(engine.pending_job, std::nullopt);
  if (failure) {
    if (!job)
      return std::unexpected(hint_missing_layer(engine, std::move(*failure)));
    // The command failed after its thread had started, so the flag asks the body to stop and the
    // job is not added to the list.
    job->progress->cancelled = true;
    return std::unexpected(std::move(*failure));
  }
  if (!job)
    return std::nullopt;
  // start_background_job does not know the command name, its parameters or whether it changes the
  // document; they are filled in here, before the job becomes visible in engine.jobs.
  job->command = std::move(command);
  job->params = doc::JsonValue(std::move(params));
  job->changes_document = changes_document;
  const std::uint64_t id = job->id;
  engine.jobs.push_back(std::move(*job));
  return id;
}

} // namespace engine
