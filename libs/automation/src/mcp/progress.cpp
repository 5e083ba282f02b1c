/*
 * Runs a task on its own thread while the calling thread turns its progress reports into
 * notifications. ProgressReporter puts reports in a shared queue, and forward_progress takes them
 * out one at a time and filters them until the queue is empty and the worker has finished. The
 * channel's mutex guards the queue and the finished flag; the result needs no lock because it is
 * read only after the join.
 */
#include "mcp/progress.hpp"

#include "automation/mcp_tool_result.hpp"

#include <chrono>
#include <exception>
#include <thread>

namespace automation {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMinSpacing = std::chrono::milliseconds(100);

struct Forwarding {
  std::optional<std::uint64_t> last_done;
  Clock::time_point last_time;

  // With 10 of 100 sent at 0 ms, a report of 11 at 40 ms is dropped and one of 12 at 110 ms is
  // sent. 100 of 100 is due at any time, yet `raises` keeps it from being sent twice.
  bool due(const ProgressReport &r, Clock::time_point now) const {
    return r.done == r.total || !last_done || now - last_time >= kMinSpacing;
  }
  bool raises(const ProgressReport &r) const { return !last_done || r.done > *last_done; }
};

nlohmann::json notification(const nlohmann::json &token, const ProgressReport &r) {
  return nlohmann::json{{"jsonrpc", "2.0"},
                        {"method", "notifications/progress"},
                        {"params",
                         {{"progress", static_cast<double>(r.done)},
                          {"progressToken", token},
                          {"total", static_cast<double>(r.total)}}}};
}

} // namespace

bool ProgressReporter::report(std::uint64_t done, std::uint64_t total) {
  if (!channel_)
    return !cancelled();
  {
    std::lock_guard guard(channel_->lock);
    channel_->reports.push_back({done, total});
  }
  channel_->changed.notify_all();
  return !cancelled();
}

std::optional<nlohmann::json> progress_token(const nlohmann::json &params) {
  if (!params.is_object())
    return std::nullopt;
  const auto meta = params.find("_meta");
  if (meta == params.end() || !meta->is_object())
    return std::nullopt;
  const auto token = meta->find("progressToken");
  if (token == meta->end() || !(token->is_string() || token->is_number_integer()))
    return std::nullopt;
  return *token;
}

nlohmann::json forward_progress(const ProgressRun &run, const std::optional<nlohmann::json> &token,
                                const RequestContext &context) {
  auto channel = std::make_shared<ProgressChannel>();
  nlohmann::json result;
  std::thread worker([&, channel] {
    ProgressReporter reporter(channel, context.cancelled);
    // An exception leaving the thread's function would end the process, so it becomes a tool error
    // instead.
    try {
      auto outcome = run(reporter);
      result = outcome ? json_result(*outcome) : tool_error(outcome.error().display());
    } catch (const std::exception &e) {
      result = tool_error(task_failed_text(e.what()));
    }
    std::lock_guard guard(channel->lock);
    // Set under the lock, so the waiter cannot test the flag and then miss the wake-up.
    channel->finished = true;
    channel->changed.notify_all();
  });
  Forwarding forwarding;
  for (;;) {
    std::unique_lock guard(channel->lock);
    channel->changed.wait(guard, [&] { return !channel->reports.empty() || channel->finished; });
    // Finishing alone does not end the loop: reports queued before it are taken out first.
    if (channel->reports.empty())
      break; // finished: later reports are not forwarded
    const ProgressReport report = channel->reports.front();
    channel->reports.pop_front();
    // Released so that a slow notify does not hold up the worker's next report.
    guard.unlock();
    const auto now = Clock::now();
    if (!token || !forwarding.due(report, now) || !forwarding.raises(report) ||
        context.is_cancelled())
      continue;
    // Dropped reports do not get here, so the spacing runs from the last one let through.
    forwarding.last_done = report.done;
    forwarding.last_time = now;
    if (context.notify)
      context.notify(notification(*token, report));
  }
  worker.join();
  return result;
}

} // namespace automation
