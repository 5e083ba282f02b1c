#pragma once
// Single-instance hand-off. The running editor (the primary) holds a lock on "instance.lock" in
// the settings folder and advertises {"pid","port","token"} in "instance.json"; a later start
// that finds the lock taken connects to that loopback port and sends one line
// {"open":[paths],"token":T,"wait_ms":W}. The primary queues the paths for its window and
// answers {"ok":true} once the window took them, else {"error":"not taken","ok":false}. Only
// someone who can read the user's settings folder knows the token, so another local user cannot
// push files into this editor.

#include "app/file_lock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

// The primary's advertisement in "instance.json", written compact with its keys in order;
// readers use the port and the token alone.
struct InstanceRecord {
  std::uint32_t pid = 0;
  std::uint16_t port = 0;
  std::string token;
};
[[nodiscard]] std::string instance_record_text(const InstanceRecord &record);
// The record when the text is one JSON object with an integer "port" from 0 to 65535 and a
// string "token"; the pid is not read.
[[nodiscard]] std::optional<InstanceRecord> parse_instance_record(std::string_view text);

// A later start's request, sent as one compact line in this member order.
struct HandoffRequest {
  std::vector<std::string> open;
  std::string token;
  std::uint64_t wait_ms = 0;
};
[[nodiscard]] std::string handoff_request_line(const HandoffRequest &request);

struct HandoffTimings {
  std::chrono::milliseconds total{10000};
  std::chrono::milliseconds wait_cap{8000};
  std::chrono::milliseconds io{5000};
  std::chrono::milliseconds margin{500};
  std::chrono::milliseconds pause{100};
};

// A one-use acknowledgement: the window sets it, the handler waits for it.
struct HandoffAck {
  std::mutex lock;
  std::condition_variable changed;
  bool acknowledged = false;
  bool dropped = false;
};

struct PendingOpen {
  std::uint64_t id = 0;
  std::vector<std::string> paths;
  std::shared_ptr<HandoffAck> reply;
};

struct HandoffShared {
  std::mutex lock;
  std::vector<PendingOpen> pending;
  std::function<void()> repaint; // wakes the window's frame loop
  std::uint64_t next_id = 0;
  std::atomic<bool> closed{false};
};

class PrimaryInstance {
public:
  PrimaryInstance(std::shared_ptr<HandoffShared> shared, LockFile lock)
      : shared_(std::move(shared)), lock_(std::move(lock)) {}
  [[nodiscard]] const std::shared_ptr<HandoffShared> &shared() const noexcept { return shared_; }
  // Refuses every later hand-off, drops what the window did not take and frees the lock.
  void release();

private:
  std::shared_ptr<HandoffShared> shared_;
  std::mutex lock_guard_;
  LockFile lock_;
};

struct HandedOff {};
struct Separate {
  std::string reason;
};
using HandoffOutcome = std::variant<std::unique_ptr<PrimaryInstance>, HandedOff, Separate>;

[[nodiscard]] HandoffOutcome single_instance_handoff(const std::filesystem::path &settings,
                                                     const std::vector<std::string> &paths,
                                                     const HandoffTimings &timings = {});

// The window's per-frame hook: takes every queued hand-off, acknowledges each under the lock
// and returns their path lists in arrival order.
[[nodiscard]] std::vector<std::vector<std::string>> take_pending_opens(HandoffShared &shared);

// The reply to one request line (the handler's validation and queueing), for tests of the
// protocol; `token` is the primary's.
[[nodiscard]] std::string handoff_reply(const std::string &line, const std::string &token,
                                        HandoffShared &shared, const HandoffTimings &timings);

} // namespace app
