#pragma once
// Progress of a long tool call, from the run on its worker thread to the client: the run
// reports (done, total) through a ProgressReporter, which never blocks and answers whether the
// request was cancelled; the request's thread forwards the reports as "notifications/progress"
// for the request's progress token. A report is sent only when it raises the done count, and at
// most one per 100 ms unless it is the last (done equal to total); nothing is sent without a
// token or once the request is cancelled. Reports that arrive after the run has finished are
// dropped.

#include "automation/mcp_server.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace automation {

struct ProgressReport {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// The reports of one run and whether the run has finished.
struct ProgressChannel {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<ProgressReport> reports;
  bool finished = false;
};

// Without a channel reports go nowhere; without a flag the run is never cancelled.
class ProgressReporter {
public:
  ProgressReporter(std::shared_ptr<ProgressChannel> channel,
                   std::shared_ptr<const std::atomic<bool>> cancelled)
      : channel_(std::move(channel)), cancelled_(std::move(cancelled)) {}

  // Queues the report; false when the request was cancelled.
  bool report(std::uint64_t done, std::uint64_t total);
  bool cancelled() const { return cancelled_ && cancelled_->load(); }

private:
  std::shared_ptr<ProgressChannel> channel_;
  std::shared_ptr<const std::atomic<bool>> cancelled_;
};

using ProgressRun = std::function<AutomationResult<nlohmann::json>(ProgressReporter &)>;

// The "progressToken" of the request's "_meta" when it is a string or an integer.
std::optional<nlohmann::json> progress_token(const nlohmann::json &params);

// Runs `run` on a thread of its own and forwards its reports until it ends; the run's outcome
// as a tool result.
nlohmann::json forward_progress(const ProgressRun &run, const std::optional<nlohmann::json> &token,
                                const RequestContext &context);

} // namespace automation
