#pragma once
// Serving the control protocol: the loop over standard input and output (no authentication,
// every non-blank line a request) and the TCP listener on the loopback interface, where each
// connection runs on its own thread, must send "auth" with the control token within 10 seconds
// of the accept, and is closed after 30 seconds without a byte once authenticated. At most 16
// connections are served at once; the seventeenth gets "connection limit reached" and is
// closed. Lines are at most 1,048,576 bytes with their LF; an over-long line is answered with
// "request exceeds 1048576 bytes" (and closes a TCP connection).

#include "automation/automation_error.hpp"
#include "automation/control_protocol.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace automation {

inline constexpr std::chrono::milliseconds SOCKET_TIMEOUT{30000};
inline constexpr std::chrono::seconds AUTH_TIMEOUT{10};
inline constexpr std::uint32_t kMaxConnections = 16;

// Reads request lines from `in_fd` and writes replies to `out_fd` until input ends; a failed
// write ends the loop with its error.
[[nodiscard]] AutomationResult<void> serve_stdio(SharedSession &shared, int in_fd, int out_fd);

// Serves one accepted connection until it ends and closes `fd` on return: nothing on an
// orderly end (the peer closed, a failed "auth" or an over-long line answered), else the error
// that ended it ("not authenticated in time" when no "auth" came within the allowance, counted
// from the call).
[[nodiscard]] AutomationResult<void> serve_connection(SharedSession &shared, int fd,
                                                      const std::string &token,
                                                      std::chrono::milliseconds auth_allowance);

// The body of one connection thread: serve_connection with AUTH_TIMEOUT, its outcome dropped,
// then the active-connection count lowered.
void connection_thread(std::shared_ptr<SharedSession> shared, int fd,
                       std::shared_ptr<const std::string> token,
                       std::shared_ptr<std::atomic<std::uint32_t>> active);

struct Listener;

// Binds 127.0.0.1:port (0 lets the system choose); refuses an address that is not loopback.
[[nodiscard]] AutomationResult<std::shared_ptr<Listener>> listen_loopback(std::uint16_t port);
// "127.0.0.1:{port}" as bound.
std::string listener_address(const Listener &listener);
// Accepts forever.
void serve_tcp(const std::shared_ptr<Listener> &listener, std::shared_ptr<SharedSession> shared,
               std::string token);

} // namespace automation
