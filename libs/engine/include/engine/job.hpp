#pragma once
// Background job records: the shared progress record, the one message a job thread sends, the
// running job the engine owns, and the status and notice records of finished jobs.
//
// A job thread never touches the engine: it owns copies of its inputs (and shared immutable
// states) and talks to the engine only through its channel and its JobProgress.

#include "engine/channel.hpp"
#include "engine/engine_error.hpp"
#include "engine/history.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <variant>
#include <vector>

namespace engine {

struct Engine;

struct JobProgress {
  std::mutex message_lock;
  std::string message; // under message_lock
  std::atomic<float> fraction{0};
  std::atomic<bool> cancelled{false};
};

// Raises the fraction (finite values only, clamped to 0..1, never backwards) and replaces the
// message with a non-empty text that differs from it.
void report_job_progress(JobProgress &progress, float fraction, std::string_view text);
std::string job_progress_message(JobProgress &progress);

// A body's output, type-erased with the identity of its type, so that a commit can refuse an
// output of another kind instead of trusting it.
struct JobOutput {
  std::shared_ptr<void> value;
  const std::type_info *type = nullptr;
};

template <class T> JobOutput make_job_output(T value) {
  return {std::make_shared<T>(std::move(value)), &typeid(T)};
}

// The output as T, or null when it holds another type (or nothing).
template <class T> T *job_output_as(const JobOutput &output) noexcept {
  if (!output.value || !output.type || *output.type != typeid(T))
    return nullptr;
  return static_cast<T *>(output.value.get());
}

using JobMessage = EngineResult<JobOutput>;

// What a body gets: the cancel check (true: stop and return Cancelled) and the progress sink.
struct JobControl {
  std::function<bool()> cancelled;
  std::function<void(float fraction, std::string_view text)> progress;
};

using JobBody = std::function<JobMessage(const JobControl &)>;
using JobCommit = std::function<EngineResult<nlohmann::json>(Engine &, JobOutput)>;

struct JobSelection {
  std::optional<std::uint64_t> active;
  std::optional<std::uint64_t> anchor;
  std::vector<std::uint64_t> selected;
  friend bool operator==(const JobSelection &, const JobSelection &) = default;
};

// A job's thread handle: released without joining when dropped (a job thread owns everything it
// uses); the engine joins the threads still running when it is destroyed.
class JobThread {
public:
  JobThread() = default;
  explicit JobThread(std::thread thread) noexcept : thread_(std::move(thread)) {}
  JobThread(JobThread &&) noexcept = default;
  JobThread &operator=(JobThread &&other) noexcept {
    if (this != &other) {
      release();
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  ~JobThread() { release(); }
  void join() {
    if (thread_.joinable())
      thread_.join();
  }

private:
  void release() noexcept {
    if (thread_.joinable())
      thread_.detach();
  }
  std::thread thread_;
};

struct Job {
  std::uint64_t id = 0;
  std::optional<std::uint64_t> document; // process-wide document id; none for a new document
  std::optional<std::uint32_t> channel_target;
  std::optional<JobSelection> start_selection;
  Receiver<JobMessage> receiver;
  std::string command; // empty until the job is taken over
  std::string label;
  std::optional<std::string> coalesce;
  doc::JsonValue params;
  std::shared_ptr<JobProgress> progress;
  std::weak_ptr<const doc::Document> base_state;
  double started_ms = 0; // wall clock, milliseconds since 1970
  std::optional<JobCommit> commit;
  JobThread thread;
  std::shared_ptr<std::atomic<bool>> thread_ended;
  bool changes_document = true;
};

struct JobStatus {
  std::optional<std::uint64_t> document;
  std::string command;
  std::string label;
  std::string message;
  std::optional<std::string> error;
  std::optional<doc::JsonValue> result;
  std::string state; // "running", "done", "failed" or "cancelled"
  std::uint64_t id = 0;
  double elapsed_ms = 0;
  float progress = 0;
};

struct JobDone {
  doc::JsonValue value;
};
struct JobFailed {
  std::string message;
};
struct JobCancelled {};
using JobResult = std::variant<JobDone, JobFailed, JobCancelled>;

struct JobNotice {
  std::optional<std::uint64_t> document;
  std::string command;
  std::string label;
  JobResult result;
  std::uint64_t id = 0;
};

// The thread of a cancelled job, kept until it has ended.
struct EndingThread {
  JobThread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

inline constexpr std::size_t recent_jobs_kept = 16;

} // namespace engine
