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
#include <thread>

namespace automation {

struct Listener {
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor{context};
};

namespace {

using Clock = std::chrono::steady_clock;

const std::string &too_long_reply() {
  static const std::string line = reply_line(
      error_reply(nullptr, fmt::format("request exceeds {} bytes", kMaxRequestLineBytes)));
  return line;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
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

bool set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

// Before authentication no read waits past the deadline, however slowly the bytes trickle in.
long read_before(int fd, char *buffer, std::size_t size,
                 const std::optional<Clock::time_point> &deadline) {
  if (deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (!set_timeout(fd, SO_RCVTIMEO, std::min(left, kSocketTimeout)))
      return -1;
  }
  const ssize_t n = ::recv(fd, buffer, size, 0);
  if (n < 0 && (errno == ECONNRESET || errno == ESHUTDOWN))
    return 0;
  return n;
}

struct ConnectionSlot {
  std::atomic<std::uint32_t> &active;
  ~ConnectionSlot() { active.fetch_sub(1); }
};

void serve_connection(SharedSession &shared, int fd, const std::string &token) {
  if (!set_timeout(fd, SO_RCVTIMEO, kSocketTimeout) ||
      !set_timeout(fd, SO_SNDTIMEO, kSocketTimeout))
    return;
  std::optional<Clock::time_point> deadline = Clock::now() + kAuthTimeout;
  LineReader reader(
      [&](char *buffer, std::size_t size) { return read_before(fd, buffer, size, deadline); },
      kMaxRequestLineBytes);
  bool authenticated = false;
  std::string line;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End || status == LineReader::Status::Error)
      return;
    if (status == LineReader::Status::TooLong) {
      (void)write_all(fd, too_long_reply());
      return;
    }
    if (!is_valid_utf8(line))
      return;
    if (is_blank_line(line))
      continue;
    std::string reply;
    bool close_after = false;
    if (!authenticated) {
      auto outcome = check_auth_line(line, token);
      reply = std::move(outcome.reply);
      close_after = !outcome.authenticated;
      if (outcome.authenticated) {
        deadline.reset();
        if (!set_timeout(fd, SO_RCVTIMEO, kSocketTimeout))
          return;
      }
      authenticated = outcome.authenticated;
    } else if (auto repeated = reject_repeated_auth(line)) {
      reply = std::move(*repeated);
    } else {
      reply = handle_request_line(shared, line);
    }
    if (!write_all(fd, reply) || close_after)
      return;
  }
}

void refuse(asio::ip::tcp::socket &socket) {
  const int fd = socket.native_handle();
  (void)set_timeout(fd, SO_RCVTIMEO, kSocketTimeout);
  (void)set_timeout(fd, SO_SNDTIMEO, kSocketTimeout);
  static const std::string line = reply_line(error_reply(nullptr, "connection limit reached"));
  (void)write_all(fd, line);
  asio::error_code ignored;
  socket.close(ignored);
}

} // namespace

AutomationResult<void> serve_stdio(SharedSession &shared, int in_fd, int out_fd) {
  LineReader reader([&](char *buffer, std::size_t size) { return ::read(in_fd, buffer, size); },
                    kMaxRequestLineBytes);
  static const std::string not_utf8 =
      reply_line(error_reply(nullptr, "request is not valid UTF-8"));
  std::string line;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End)
      return {};
    if (status == LineReader::Status::Error)
      return std::unexpected(AutomationError::io(std::strerror(reader.error())));
    std::string reply;
    if (status == LineReader::Status::TooLong) {
      reply = too_long_reply();
      if (reader.discard_rest() == LineReader::Status::Error)
        return std::unexpected(AutomationError::io(std::strerror(reader.error())));
    } else if (!is_valid_utf8(line)) {
      reply = not_utf8;
    } else if (is_blank_line(line)) {
      continue;
    } else {
      reply = handle_request_line(shared, line);
    }
    if (!write_all(out_fd, reply))
      return std::unexpected(AutomationError::io(std::strerror(errno)));
  }
}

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
    while (count < kMaxConnections && !(admitted = active->compare_exchange_weak(count, count + 1)))
      ;
    if (!admitted) {
      refuse(socket);
      continue;
    }
    const int fd = socket.release(error);
    if (error) {
      active->fetch_sub(1);
      continue;
    }
    try {
      std::thread([shared, shared_token, active, fd] {
        ConnectionSlot slot{*active};
        serve_connection(*shared, fd, *shared_token);
        ::close(fd);
      }).detach();
    } catch (const std::system_error &) {
      // No thread for it: the connection is dropped and its place freed.
      ::close(fd);
      active->fetch_sub(1);
    }
  }
}

} // namespace automation
