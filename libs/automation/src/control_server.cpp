/*
 * Carries the control protocol over loopback TCP and over a pair of descriptors. serve_tcp accepts
 * sockets, counts them against a limit and gives each admitted one to a detached thread running
 * serve_connection, where the first non-blank line must authenticate before requests reach the
 * session. serve_stdio runs a similar loop without authentication and carries on after an overlong
 * or ill-encoded line, where serve_connection ends. Connections share one SharedSession, and
 * handle_request_line takes its lock.
 */
#include "automation/control_server.hpp"

#include "automation/headless_session.hpp"
#include "automation/limits.hpp"
#include "automation/reply_encoding.hpp"
#include "line_reader.hpp"

#include <asio.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

namespace automation {

// The acceptor is built on the context and must be destroyed before it, which this member order
// ensures.
struct Listener {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor{context};
};

namespace {

using Clock = std::chrono::steady_clock;

nlohmann::json too_long_reply() {
  return error_reply(nullptr, fmt::format("request exceeds {} bytes", MAX_REQUEST_LINE_BYTES));
}

AutomationError errno_error(int error) { return AutomationError::io(std::strerror(error)); }

// Loops because send and write may take only part of the bytes. A descriptor that is not a socket,
// as serve_stdio may be given, makes send fail with ENOTSOCK, and write is used instead. On false,
// errno still holds the cause, which fd_sink reads.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default
    // would end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, bytes.data(), bytes.size());
      if (w < 0 && errno == EINTR)
        continue;
      if (w < 0)
        return false;
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ReplySink fd_sink(int fd) {
  return [fd](std::string_view bytes) -> AutomationResult<void> {
    if (!write_all(fd, bytes))
      return std::unexpected(errno_error(errno));
    return {};
  };
}

bool set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  // Splits the time for timeval: 1500 ms becomes 1 second and 500000 microseconds. The kernel
  // takes an all-zero timeval as no time-out at all.
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Reads from the connection's socket. Before authentication no single read waits past the
// deadline, however slowly the bytes trickle in, and never longer than the socket time-out.
class DeadlineReader {
public:
  explicit DeadlineReader(int fd) : fd_(fd) {}

  void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }
  bool timed_out() const noexcept { return timed_out_; }

  // The count, 0 at end of stream, -1 with errno set.
  long read(char *buffer, std::size_t size) {
    if (deadline_) {
      // Rounded up, so 0.4 ms left becomes 1 ms rather than 0, which would switch the time-out
      // off. The time-out is set anew before each read because the time left shrinks.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
      if (left.count() <= 0) {
        timed_out_ = true;
        errno = ETIMEDOUT;
        return -1;
      }
      if (!set_timeout(fd_, SO_RCVTIMEO, std::min(left, SOCKET_TIMEOUT)))
        return -1;
    }
    size = std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max());
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    // A peer that reset the connection counts as having ended it, so the caller sees end of stream
    // rather than an error.
    if (n < 0 && (errno == ECONNRESET || errno == ESHUTDOWN))
      return 0;
    // A receive time-out that ran into the deadline is the deadline's.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline_ &&
        Clock::now() >= *deadline_)
      timed_out_ = true;
    return n;
  }

private:
  int fd_;
  std::optional<Clock::time_point> deadline_;
  bool timed_out_ = false;
};

struct ClosedOnReturn {
  int fd;
  ~ClosedOnReturn() { ::close(fd); }
};

AutomationError read_failure(const DeadlineReader &reader, int error) {
  if (reader.timed_out())
    return AutomationError::io("not authenticated in time");
  return errno_error(error);
}

} // namespace

// Owns fd from here on and closes it on each way out. A failed authentication gets one error reply
// and ends the connection; once authenticated, a request that fails is answered and the loop goes
// on.
AutomationResult<void> serve_connection(SharedSession &shared, int fd, const std::string &token,
                                        std::chrono::milliseconds auth_allowance) {
  const ClosedOnReturn closer{fd};
  if (!set_timeout(fd, SO_RCVTIMEO, SOCKET_TIMEOUT) ||
      !set_timeout(fd, SO_SNDTIMEO, SOCKET_TIMEOUT))
    return std::unexpected(errno_error(errno));
  DeadlineReader source(fd);
  source.set_deadline(Clock::now() + auth_allowance);
  LineReader reader([&](char *buffer, std::size_t size) { return source.read(buffer, size); },
                    MAX_REQUEST_LINE_BYTES);
  const ReplySink sink = fd_sink(fd);
  bool authenticated = false;
  std::string line;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End)
      return {};
    if (status == LineReader::Status::Error)
      return std::unexpected(read_failure(source, reader.error()));
    if (status == LineReader::Status::TooLong) {
      if (auto written = write_reply(sink, too_long_reply()); !written)
        return written;
      return {};
    }
    if (!is_valid_utf8(line))
      return std::unexpected(AutomationError::io("request is not valid UTF-8"));
    if (is_blank_line(line))
      continue;
    std::string reply;
    bool close_after = false;
    if (!authenticated) {
      auto outcome = check_auth(line, token);
      reply = std::move(outcome.reply);
      close_after = !outcome.authenticated;
      if (outcome.authenticated) {
        // The reads before authentication may have left a shortened receive time-out on the
        // socket, so clearing the deadline is not enough: the full value has to be set again.
        source.set_deadline(std::nullopt);
        if (!set_timeout(fd, SO_RCVTIMEO, SOCKET_TIMEOUT))
          return std::unexpected(errno_error(errno));
      }
      authenticated = outcome.authenticated;
    } else if (auto repeated = reject_repeated_auth(line)) {
      reply = std::move(*repeated);
    } else {
      reply = handle_request_line(shared, line);
    }
    if (auto written = sink(reply); !written)
      return written;
    if (close_after)
      return {};
  }
}

// Shares ownership of the session, token and counter because the thread is detached and may
// outlast the caller. The place is given back only after serve_connection has closed the socket.
void connection_thread(std::shared_ptr<SharedSession> shared, int fd,
                       std::shared_ptr<const std::string> token,
                       std::shared_ptr<std::atomic<std::uint32_t>> active) {
  // An ended connection is reported nowhere: the peer has gone or broke the protocol.
  (void)serve_connection(*shared, fd, *token, AUTH_TIMEOUT);
  active->fetch_sub(1);
}

namespace {

// Runs on the accepting thread, so the time-outs keep a peer that does not read from holding up
// further accepts without end.
void refuse(asio::ip::tcp::socket &socket) {
  const int fd = socket.native_handle();
  (void)set_timeout(fd, SO_RCVTIMEO, SOCKET_TIMEOUT);
  (void)set_timeout(fd, SO_SNDTIMEO, SOCKET_TIMEOUT);
  (void)write_reply(fd_sink(fd), error_reply(nullptr, "connection limit reached"));
  asio::error_code ignored;
  socket.close(ignored);
}

} // namespace

AutomationResult<void> serve_stdio(SharedSession &shared, int in_fd, int out_fd) {
  LineReader reader([&](char *buffer, std::size_t size) { return ::read(in_fd, buffer, size); },
                    MAX_REQUEST_LINE_BYTES);
  const ReplySink sink = fd_sink(out_fd);
  std::string line;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End)
      return {};
    if (status == LineReader::Status::Error)
      return std::unexpected(errno_error(reader.error()));
    AutomationResult<void> written;
    if (status == LineReader::Status::TooLong) {
      written = write_reply(sink, too_long_reply());
      // Skips what remains of the overlong line, so that its tail is not taken for the next
      // request.
      if (reader.discard_rest() == LineReader::Status::Error)
        return std::unexpected(errno_error(reader.error()));
    } else if (!is_valid_utf8(line)) {
      written = write_reply(sink, error_reply(nullptr, "request is not valid UTF-8"));
    } else if (is_blank_line(line)) {
      continue;
    } else {
      written = sink(handle_request_line(shared, line));
    }
    if (!written)
      return written;
  }
}

// Each set-up step runs only while error is still clear, so the first failure is the one reported.
// Port 0 lets the system choose a free port; listener_address then gives the real one.
AutomationResult<std::shared_ptr<Listener>> listen_loopback(std::uint16_t port) {
  auto listener = std::make_shared<Listener>();
  const std::string address = fmt::format("127.0.0.1:{}", port);
  asio::error_code error;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  listener->acceptor.open(endpoint.protocol(), error);
  if (!error)
    listener->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  if (!error)
    listener->acceptor.bind(endpoint, error);
  if (!error)
    listener->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return std::unexpected(
        AutomationError::io(fmt::format("bind {}: {}", address, error.message())));
  const auto local = listener->acceptor.local_endpoint(error);
  if (error)
    return std::unexpected(AutomationError::io(error.message()));
  if (!local.address().is_loopback())
    return std::unexpected(
        AutomationError::message(fmt::format("{} is not a loopback address", address)));
  return listener;
}

std::string listener_address(const Listener &listener) {
  asio::error_code error;
  const auto local = listener.acceptor.local_endpoint(error);
  return fmt::format("{}:{}", local.address().to_string(), local.port());
}

void serve_tcp(const std::shared_ptr<Listener> &listener, std::shared_ptr<SharedSession> shared,
               std::string token) {
  auto active = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto shared_token = std::make_shared<const std::string>(std::move(token));
  for (;;) {
    asio::ip::tcp::socket socket(listener->context);
    asio::error_code error;
    listener->acceptor.accept(socket, error);
    if (error)
      continue;
    std::uint32_t count = active->load();
    bool admitted = false;
    // A place is claimed before the thread starts. compare_exchange_weak reloads count when it
    // fails, as when a finishing connection lowers the counter at that moment, and the limit is
    // tested again before the next try.
    while (count < kMaxConnections && !(admitted = active->compare_exchange_weak(count, count + 1)))
      ;
    if (!admitted) {
      refuse(socket);
      continue;
    }
    // release takes the descriptor away from asio, so closing it falls to serve_connection, or to
    // the handler below if the thread cannot start.
    const int fd = socket.release(error);
    if (error) {
      active->fetch_sub(1);
      continue;
    }
    try {
      std::thread(connection_thread, shared, fd, shared_token, active).detach();
    } catch (const std::system_error &) {
      // No thread for it: the connection is dropped and its place freed.
      ::close(fd);
      active->fetch_sub(1);
    }
  }
}

} // namespace automation
