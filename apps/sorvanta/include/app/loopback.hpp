#pragma once
// Local sockets for the single-instance hand-off and the control server: loopback TCP on
// 127.0.0.1 and Unix-domain sockets, connecting with a time-out, whole writes, and reading one line
// before a deadline. Every failure carries the system's text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using SteadyClock = std::chrono::steady_clock;

// A socket descriptor closed with the object.
class Socket {
public:
  Socket() = default;
  explicit Socket(int fd) noexcept : fd_(fd) {}
  Socket(Socket &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket &operator=(Socket &&other) noexcept;
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  ~Socket() { close(); }
  void close() noexcept;
  [[nodiscard]] int fd() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

private:
  int fd_ = -1;
};

[[nodiscard]] std::expected<Socket, std::string> listen_loopback_port(std::uint16_t port);
[[nodiscard]] std::expected<std::uint16_t, std::string> local_port(const Socket &socket);
[[nodiscard]] std::expected<Socket, std::string> accept_connection(const Socket &listener);
[[nodiscard]] std::expected<Socket, std::string>
connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);
// A Unix-domain socket at `path` that only its owner may connect to (a stale socket file there is
// replaced), and a connection to one.
[[nodiscard]] std::expected<Socket, std::string> listen_local(const std::string &path);
[[nodiscard]] std::expected<Socket, std::string> connect_local(const std::string &path,
                                                               std::chrono::milliseconds timeout);
// The user id of the process at the other end of a Unix-domain socket.
[[nodiscard]] std::optional<unsigned> peer_uid(int fd);
[[nodiscard]] bool set_receive_timeout(int fd, std::chrono::milliseconds timeout);
[[nodiscard]] bool set_send_timeout(int fd, std::chrono::milliseconds timeout);
// Writes every byte; the system's text on failure.
[[nodiscard]] std::expected<void, std::string> send_all(int fd, std::string_view bytes);

inline constexpr std::size_t kLineLimit = 1'048'576;

// What reading one line gave: the peer closed before sending a byte, one line, or a line over
// the limit.
enum class LineRead { Eof, Line, TooLong };

// A buffered reader of one socket (8 KiB buffer).
class SocketReader {
public:
  explicit SocketReader(int fd) : fd_(fd) {}
  // Reads the next line (LF included) before `deadline`: a time-out fails with "request
  // deadline passed"; a line that is not UTF-8 fails with "stream did not contain valid UTF-8".
  [[nodiscard]] std::expected<LineRead, std::string>
  read_line_with_deadline(SteadyClock::time_point deadline, std::string &line);

private:
  // True when bytes came, false at the end of data.
  [[nodiscard]] std::expected<bool, std::string> refill(SteadyClock::time_point deadline);

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(8192);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

} // namespace app
