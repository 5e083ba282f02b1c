// Committing, polling, waiting for, listing and cancelling background jobs.

#include "engine/jobs.hpp"

#include "catalogue_facts.hpp"
#include "engine/doc_path.hpp"
#include "engine/file_open.hpp"
#include "engine/run_command.hpp"
#include "thread_context.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace engine {

// Defined in jobs.cpp. job_status subtracts a start time taken from this same function, so both
// must keep using one clock.
double wall_clock_ms();

namespace {

// cancel_job refuses these commands.
bool is_print_command(std::string_view command) {
  return command == "file.print" || command == "file.printOneCopy";
}

// Common end of each job, whether it finished, failed or was cancelled: one entry goes into
// recent_jobs for later lookup and one into job_notices for the next wait_for_jobs call.
void finish_job_record(Engine &engine, const Job &job, JobResult result) {
  JobStatus status = job_status(job);
  std::visit(
      [&](const auto &r) {
        using R = std::decay_t<decltype(r)>;
        // Only a finished job is forced to full progress; a failed or cancelled one keeps the last
        // fraction it reported.
        if constexpr (std::is_same_v<R, JobDone>) {
          status.state = "done";
          // Copied rather than moved, because the same result goes into the notice below.
          status.result = r.value;
          status.progress = 1.0f;
        } else if constexpr (std::is_same_v<R, JobFailed>) {
          status.state = "failed";
          status.error = r.message;
        } else {
          status.state = "cancelled";
        }
      },
      result);
  engine.recent_jobs.push_back(std::move(status));
  // Drops the oldest records first. Once its record is gone, finish_command answers "no job" for
  // that id.
  while (engine.recent_jobs.size() > recent_jobs_kept)
    engine.recent_jobs.pop_front();
  engine.job_notices.push_back({job.document, job.command, job.label, std::move(result), job.id});
}

// Keeps a body that stopped because it was asked to from being shown as a failure.
JobResult classify(const EngineError &error) {
  if (error.kind == EngineError::Kind::Cancelled)
    return JobCancelled{};
  return JobFailed{error.display()};
}

// Searches by document id because positions can shift while a job runs. On a miss it returns null
// and leaves index equal to documents.size(), which must not be used as a position.
DocumentEntry *entry_with_id(Engine &engine, std::uint64_t document, std::size_t &index) {
  for (index = 0; index < engine.documents.size(); ++index)
    if (engine.documents[index].state->id == document)
      return &engine.documents[index];
  return nullptr;
}

JobSelection selection_of(const DocumentEntry &entry) {
  return {entry.active_layer, entry.anchor_layer, entry.selected_layers};
}

// All three fields are in place before revalidate_targets runs, so it sees the complete new
// selection.
void put_selection(DocumentEntry &entry, const JobSelection &selection) {
  entry.active_layer = selection.active;
  entry.anchor_layer = selection.anchor;
  entry.selected_layers = selection.selected;
  revalidate_targets(entry);
}

// The previous selection when the entry's differs from the job's start selection.
std::optional<JobSelection> enter_job_selection(DocumentEntry &entry, const JobSelection &start) {
  // An empty return tells commit_on_document that the selection already matched and nothing needs
  // to be put back.
  JobSelection now = selection_of(entry);
  if (now == start)
    return std::nullopt;
  put_selection(entry, start);
  return now;
}

// An unset active or anchor layer passes, and so does an empty list; only an id that no longer
// resolves in the layer tree fails.
bool all_layers_exist(const DocumentEntry &entry, const JobSelection &selection) {
  const auto exists = [&](std::uint64_t id) {
    return doc::find_layer_by_id(entry.state->layers, id) != nullptr;
  };
  return (!selection.active || exists(*selection.active)) &&
         (!selection.anchor || exists(*selection.anchor)) &&
         std::all_of(selection.selected.begin(), selection.selected.end(), exists);
}

EngineResult<nlohmann::json> call_commit(Engine &engine, Job &job, JobCommit &commit,
                                         JobOutput output) {
  return guard_faults<EngineResult<nlohmann::json>>(
      job.label, [&] { return commit(engine, std::move(output)); });
}

// The commit itself, with the job's document active and the command context of its start.
JobResult commit_on_document(Engine &engine, Job &job, JobOutput output) {
  // Taking the commit out of the job means a second attempt finds nothing and fails instead of
  // applying the result twice.
  std::optional<JobCommit> commit = std::exchange(job.commit, std::nullopt);
  if (!commit)
    return JobFailed{"internal error: job applied twice"};

  // Remembers what was active before the commit, so that it can be brought back afterwards.
  const std::optional<std::size_t> previous_active = engine.active_document;
  std::optional<JobSelection> previous_selection;
  std::size_t index = 0;
  // apply_job_message found this document just before calling, which is why the entry is used
  // without a null check here.
  if (job.document) {
    DocumentEntry *entry = entry_with_id(engine, *job.document, index);
    engine.active_document = index;
    if (job.start_selection)
      previous_selection = enter_job_selection(*entry, *job.start_selection);
  }

  // start_background_job saved these two values from the command that launched the job. They apply
  // only during the commit and are reset after it, so the next command does not inherit them.
  engine.coalesce_key = job.coalesce;
  engine.channel_target = job.channel_target;
  const bool recordable =
      job.changes_document && is_recordable_command(job.command, job.changes_document);
  std::shared_ptr<ActionRecording> set_aside;
  // Moving the pointer leaves engine.recording null while the commit runs. It returns before
  // after_command is called, unless the commit put a new recording in its place.
  if (recordable)
    set_aside = std::move(engine.recording);
  // Measured before the commit so that after_command receives the length from before it.
  const std::size_t log_length = engine.command_log.size();
  EngineResult<nlohmann::json> result = call_commit(engine, job, *commit, std::move(output));
  if (!engine.recording && set_aside)
    engine.recording = std::move(set_aside);
  engine.coalesce_key.reset();
  engine.channel_target.reset();

  if (result)
    after_command(engine, job.command, job.params.json(), job.changes_document, log_length);

  // Looked up again because the commit may have closed or moved documents. The earlier selection
  // returns if its layers still exist, unless a successful commit chose another one. Say the job
  // began with layer 3 selected and the user has since picked 7: if the commit leaves 3, the
  // selection goes back to 7; if it selects a new layer 9, then 9 stays.
  if (job.document) {
    DocumentEntry *entry = entry_with_id(engine, *job.document, index);
    if (entry && previous_selection && all_layers_exist(*entry, *previous_selection) &&
        !(result && job.start_selection && selection_of(*entry) != *job.start_selection))
      put_selection(*entry, *previous_selection);
    // Goes back to the earlier document only if the job's document is still active; a commit that
    // switched to another one keeps its choice.
    if (entry && engine.active_document == index && previous_active && *previous_active != index &&
        *previous_active < engine.documents.size())
      engine.active_document = previous_active;
  }
  if (!result)
    return classify(result.error());
  return JobDone{doc::JsonValue(std::move(*result))};
}

// Decides whether a job's output may still be applied, and records the outcome exactly once
// whichever check ends it. The order matters: an error or a cancellation is reported as such
// before the document is looked at.
void apply_job_message(Engine &engine, Job job, JobMessage message) {
  JobResult result = [&]() -> JobResult {
    if (!message)
      return classify(message.error());
    if (job.progress->cancelled)
      return JobCancelled{};
    if (job.document) {
      std::size_t index = 0;
      const DocumentEntry *entry = entry_with_id(engine, *job.document, index);
      if (!entry)
        return JobFailed{fmt::format("`{}`: the document was closed", job.label)};
      // Compares the identity of the state object, not its contents. An expired base, or another
      // object in the entry, means the output was computed from a state that is no longer current.
      const DocState base = job.base_state.lock();
      if (!base || base != entry->state)
        return JobFailed{fmt::format(
            "`{}`: the document changed while it ran; the result was discarded", job.label)};
    }
    return commit_on_document(engine, job, std::move(*message));
  }();
  finish_job_record(engine, job, std::move(result));
}

// Hands the job to the caller and removes it from the list; an unknown or already finished id
// gives an empty result.
std::optional<Job> take_job(Engine &engine, std::uint64_t job_id) {
  const auto it = std::find_if(engine.jobs.begin(), engine.jobs.end(),
                               [&](const Job &job) { return job.id == job_id; });
  if (it == engine.jobs.end())
    return std::nullopt;
  Job job = std::move(*it);
  engine.jobs.erase(it);
  return job;
}

} // namespace

// Polls without blocking, despite the name: jobs with a result are committed, the others stay in
// the list. It should be called repeatedly, since commits of background results and the joining of
// cancelled threads depend on it.
std::vector<JobNotice> wait_for_jobs(Engine &engine) {
  for (std::size_t i = 0; i < engine.jobs.size();) {
    std::optional<JobMessage> message;
    const ReceiveStatus status = engine.jobs[i].receiver.try_receive(message);
    if (status == ReceiveStatus::Empty) {
      ++i;
      continue;
    }
    // The job leaves the list before its commit runs. Erasing moves the next job into slot i,
    // which is why i only advances for an empty channel.
    Job job = std::move(engine.jobs[i]);
    engine.jobs.erase(engine.jobs.begin() + static_cast<std::ptrdiff_t>(i));
    if (status == ReceiveStatus::Message)
      apply_job_message(engine, std::move(job), std::move(*message));
    else {
      // The channel closed without a message. Sending an error down the normal path gives this job
      // a record and a notice like any other.
      const std::string text =
          fmt::format("`{}` stopped unexpectedly; the document is unchanged", job.label);
      apply_job_message(engine, std::move(job), std::unexpected(EngineError::message(text)));
    }
  }
  // Joins only threads that have raised their ended flag, so the join waits for little more than
  // the thread's exit. The rest are kept for a later call.
  std::erase_if(engine.cancelled_threads, [](EndingThread &ending) {
    if (!ending.ended || !ending.ended->load())
      return false;
    ending.thread.join();
    return true;
  });
  // Empties the queue, so a notice is delivered once. It also holds notices left by cancel_job and
  // finish_command since the last call.
  return std::exchange(engine.job_notices, {});
}

// Blocks until the job reports, then commits it. The answer is read from recent_jobs, so the call
// also works for a job that has already finished, as long as its record has not been dropped.
EngineResult<nlohmann::json> finish_command(Engine &engine, std::uint64_t job_id) {
  if (std::optional<Job> job = take_job(engine, job_id)) {
    std::optional<JobMessage> message;
    if (job->receiver.receive(message) == ReceiveStatus::Message)
      apply_job_message(engine, std::move(*job), std::move(*message));
    else {
      const std::string text = fmt::format("`{}` stopped unexpectedly", job->label);
      apply_job_message(engine, std::move(*job), std::unexpected(EngineError::message(text)));
    }
  }
  for (auto it = engine.recent_jobs.rbegin(); it != engine.recent_jobs.rend(); ++it) {
    if (it->id != job_id)
      continue;
    if (it->state == "cancelled")
      return std::unexpected(EngineError::cancelled());
    if (it->state == "done")
      return it->result ? it->result->json() : nlohmann::json(nullptr);
    return std::unexpected(EngineError::message(it->error ? *it->error : "the job failed"));
  }
  return std::unexpected(EngineError::message(fmt::format("no job {}", job_id)));
}

// Returns false for an unknown id and for print jobs. Otherwise the job is recorded as cancelled
// at once, without waiting for its thread, which may run on until it notices the flag.
bool cancel_job(Engine &engine, std::uint64_t job_id) {
  const auto it = std::find_if(engine.jobs.begin(), engine.jobs.end(),
                               [&](const Job &job) { return job.id == job_id; });
  if (it == engine.jobs.end() || is_print_command(it->command))
    return false;
  Job job = std::move(*it);
  engine.jobs.erase(it);
  job.progress->cancelled = true;
  finish_job_record(engine, job, JobCancelled{});
  // The thread outlives its job record here; wait_for_jobs joins it once the ended flag is set.
  engine.cancelled_threads.push_back({std::move(job.thread), job.thread_ended});
  return true;
}

void cancel_all_jobs(Engine &engine) {
  // Ids are collected first because cancel_job erases from engine.jobs, which would upset a loop
  // running over that list.
  std::vector<std::uint64_t> ids;
  for (const auto &job : engine.jobs)
    ids.push_back(job.id);
  for (const std::uint64_t id : ids)
    (void)cancel_job(engine, id); // print jobs refuse and run to their end
}

EngineResult<nlohmann::json> open_job_commit_step(Engine &engine, const OpenJobRecord &record,
                                                  JobOutput output) {
  // Both scopes last until the function returns, so they cover the commit of the opened document
  // as well as the type check.
  HookScope hook_scope(record.hook);
  DocPathScope path_scope = doc_path_scope_enter(
      record.path ? std::optional<std::string_view>(*record.path) : std::nullopt);
  OpenedDocument *opened = job_output_as<OpenedDocument>(output);
  if (!opened)
    return std::unexpected(job_output_mismatch());
  return commit_opened_document(engine, record.name, std::move(*opened));
}

// Describes the job as running; finish_job_record takes this status and overwrites the state.
// Without a progress object the message is empty and the fraction 0.
JobStatus job_status(const Job &job) {
  JobStatus status;
  status.document = job.document;
  status.command = job.command;
  status.label = job.label;
  status.message = job.progress ? job_progress_message(*job.progress) : std::string();
  status.state = "running";
  status.id = job.id;
  status.elapsed_ms = wall_clock_ms() - job.started_ms;
  status.progress = job.progress ? job.progress->fraction.load() : 0.0f;
  return status;
}

// Running jobs come first, followed by the finished ones from oldest to newest.
std::vector<JobStatus> all_job_statuses(const Engine &engine) {
  std::vector<JobStatus> out;
  for (const auto &job : engine.jobs)
    out.push_back(job_status(job));
  out.insert(out.end(), engine.recent_jobs.begin(), engine.recent_jobs.end());
  return out;
}

} // namespace engine
