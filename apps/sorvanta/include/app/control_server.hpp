#pragma once
// The editor's control server: the JSON-lines control protocol on a loopback port, started only
// when a control port was configured. It runs nothing itself: each authenticated request is
// queued to the window's frame loop, which runs it on the main thread and answers on the
// request's own reply channel; the connection waits for that answer until the request's 60 s
// deadline. A request's dispatch state decides who owns it at the deadline, so a request is
// either run or reported as not run, never both.

#include "engine/channel.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

enum class DispatchState : std::uint8_t { Queued = 0, Dispatched = 1, Abandoned = 2 };

inline constexpr std::chrono::seconds kControlDeadline{60};

struct PendingControlRequest {
  std::string method;
  nlohmann::json params;
  std::chrono::steady_clock::time_point deadline;
  std::shared_ptr<engine::Sender<nlohmann::json>> reply;
  std::shared_ptr<std::atomic<DispatchState>> dispatch;
};

using ControlSender = engine::Sender<PendingControlRequest>;
using ControlReceiver = engine::Receiver<PendingControlRequest>;

// Binds 127.0.0.1:port and starts the listener thread; writes the "listening on" or "failed to
// bind" line to standard error. False when it could not bind (the sender is then dropped).
bool start_control_server(std::uint16_t port, std::string token, ControlSender sender,
                          std::function<void()> wake);

// The answer text a connection gives up with at its deadline: swaps the state from Queued to
// Abandoned and tells whether the request may still run.
[[nodiscard]] std::string timeout_reply_text(std::atomic<DispatchState> &dispatch);
// The frame loop's "not run" text for a request whose deadline passed while it was queued.
[[nodiscard]] std::string not_run_text();

// The frame loop's claim on one request: false, with the not-run answer sent, when its deadline
// passed or its connection gave up on it; true when the frame loop now owns it.
[[nodiscard]] bool claim_control_request(PendingControlRequest &request);

// The frame loop's side for one request: runs `run` when the request may still be dispatched
// and answers on its reply channel.
void answer_control_request(PendingControlRequest &request,
                            const std::function<nlohmann::json(const std::string &method,
                                                               const nlohmann::json &params)> &run);

} // namespace app
