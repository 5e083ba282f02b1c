/*
 * Keeps the crash-recovery state of one process run and passes documents to the format layer's
 * autosave service. The constructor creates the service and its session name only when given a
 * folder; without one, the methods return early. Paths and recovered keys are stored per document,
 * saves are scheduled, and reports collects what the workers recorded. All of them test busy_,
 * which turns away a call made while another is inside the service.
 */
#include "app/recovery_state.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace app {

namespace {

// Separates states created in one process at the same clock reading.
std::atomic<std::uint64_t> run_counter{0};

// Clears the flag on exceptions too, but to false whatever it was before, so callers must test it
// first.
struct Borrow {
  bool &busy;
  explicit Borrow(bool &flag) : busy(flag) { busy = true; }
  ~Borrow() { busy = false; }
};

} // namespace

// Hex fields joined by underscores: 255, 4096 and 1 give "ff_1000_1".
std::string recovery_run_identifier(std::uint64_t nanoseconds, std::uint32_t pid,
                                    std::uint64_t counter) {
  return fmt::format("{:x}_{:x}_{:x}", nanoseconds, pid, counter);
}

RecoveryState::RecoveryState(std::optional<std::filesystem::path> folder) {
  if (!folder)
    return;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch counts as 0; cast to unsigned, a negative value would become
  // huge.
  const auto nanoseconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  run_id_ =
      recovery_run_identifier(static_cast<std::uint64_t>(nanoseconds),
                              static_cast<std::uint32_t>(::getpid()), run_counter.fetch_add(1));
  service_.emplace();
  service_->folder = std::move(*folder);
  service_->session = *run_id_;
}

std::optional<std::string>
RecoveryState::autosave_document(std::shared_ptr<const doc::Document> document,
                                 std::uint64_t revision) {
  if (busy_)
    return "crash recovery is busy";
  if (!service_)
    return "no config directory";
  Borrow borrow(busy_);
  // The id must be read before the next call moves document away.
  const auto path = paths_.find(document->id);
  auto scheduled =
      format::schedule_autosave(*service_, std::move(document), revision,
                                path != paths_.end() ? std::optional(path->second) : std::nullopt);
  if (!scheduled)
    return scheduled.error();
  return std::nullopt;
}

std::vector<AutosaveReport> RecoveryState::reports() {
  std::vector<AutosaveReport> out;
  if (busy_ || !service_)
    return out;
  Borrow borrow(busy_);
  for (auto &[id, worker] : service_->workers) {
    std::lock_guard lock(worker.outcomes->mutex);
    if (worker.outcomes->list.empty())
      continue;
    // Only the newest outcome is reported: after revisions 3, 4 and 5, just 5. It is copied out
    // before the clear, which ends this reference.
    const auto &last = worker.outcomes->list.back();
    out.push_back({id, last.revision, last.error});
    worker.outcomes->list.clear();
  }
  return out;
}

void RecoveryState::forget(std::uint64_t document_id) {
  if (busy_ || !service_)
    return;
  Borrow borrow(busy_);
  (void)format::discard_autosave(*service_, document_id);
  paths_.erase(document_id);
}

void RecoveryState::set_path(std::uint64_t document_id, std::string path) {
  if (busy_ || !service_)
    return;
  paths_[document_id] = std::move(path);
}

void RecoveryState::adopt(std::uint64_t document_id, std::string key) {
  if (busy_ || !service_)
    return;
  service_->recovered_keys[document_id] = std::move(key);
}

} // namespace app
