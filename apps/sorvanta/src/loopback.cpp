/*
 * Opens, accepts and connects stream sockets on the IPv4 loopback address or a Unix socket path,
 * and moves bytes over them under time limits. Socket holds one descriptor, with -1 for none, and
 * a failed system call comes back as an error text in std::expected. SocketReader takes lines out
 * of a buffer that it refills when the last byte is used. One deadline covers the whole line,
 * while send_all is limited per call by whatever send timeout the socket has.
 */
#include "app/loopback.hpp"

#include "app/file_lock.hpp"
#include "app/text.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace app {

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::unexpected<std::string> last_error() { return std::unexpected(system_error_text(errno)); }

bool set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
  // 1500 ms becomes 1 s and 500000 us. The kernel takes a zero timeout as no limit, so zero must
  // not be passed to mean an immediate return.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

} // namespace

Socket &Socket::operator=(Socket &&other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Socket::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::expected<Socket, std::string> listen_loopback_port(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid())
    return last_error();
  const sockaddr_in address = loopback_address(port);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(socket.fd(), SOMAXCONN) != 0)
    return last_error();
  return socket;
}

std::expected<std::uint16_t, std::string> local_port(const Socket &socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr *>(&address), &size) != 0)
    return last_error();
  return ntohs(address.sin_port);
}

std::expected<Socket, std::string> accept_connection(const Socket &listener) {
  for (;;) {
    const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
      return Socket(fd);
    if (errno != EINTR)
      return last_error();
  }
}

std::expected<Socket, std::string> connect_loopback(std::uint16_t port,
                                                    std::chrono::milliseconds timeout) {
  // Non-blocking mode makes connect return with EINPROGRESS, so that poll can bound the wait by
  // the timeout.
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid())
    return last_error();
  const sockaddr_in address = loopback_address(port);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS)
      return last_error();
    pollfd waiting{socket.fd(), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready == 0)
      return std::unexpected(std::string("connection timed out"));
    if (ready < 0)
      return last_error();
    // poll also wakes for a refused connection, so the outcome has to be read from SO_ERROR.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0)
      return std::unexpected(system_error_text(error));
  }
  // Blocking mode comes back because send_all takes EAGAIN as a failure and SocketReader takes it
  // as a passed deadline; neither would retry.
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

namespace {

std::optional<sockaddr_un> local_address(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for a closing zero, which the zeroed struct supplies: the 108 bytes on
  // Linux leave 107 for the path.
  if (path.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::copy(path.begin(), path.end(), address.sun_path);
  return address;
}

std::unexpected<std::string> path_too_long(const std::string &path) {
  return std::unexpected(fmt::format("{}: socket path too long", path));
}

} // namespace

// bind fails on a name that already exists, so whatever is left at path is unlinked first.
std::expected<Socket, std::string> listen_local(const std::string &path) {
  const auto address = local_address(path);
  if (!address)
    return path_too_long(path);
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid())
    return last_error();
  ::unlink(path.c_str());
  // The socket file takes its permissions from the umask at bind, so 0077 leaves it to the owner
  // alone. The umask belongs to the whole process and is put back right after.
  const mode_t previous = ::umask(0077);
  const int bound =
      ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address);
  ::umask(previous);
  if (bound != 0 || ::listen(socket.fd(), SOMAXCONN) != 0)
    return last_error();
  return socket;
}

std::expected<Socket, std::string> connect_local(const std::string &path,
                                                 std::chrono::milliseconds timeout) {
  const auto address = local_address(path);
  if (!address)
    return path_too_long(path);
  // The send timeout is set before connect because on Linux it also bounds a connect that waits on
  // a full backlog.
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid())
    return last_error();
  (void)set_send_timeout(socket.fd(), timeout);
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
    return last_error();
  return socket;
}

std::optional<unsigned> peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::nullopt;
  return credentials.uid;
}

bool set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  return set_timeout(fd, SO_RCVTIMEO, timeout);
}

bool set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  return set_timeout(fd, SO_SNDTIMEO, timeout);
}

std::expected<void, std::string> send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error in place of a SIGPIPE. send may take
    // fewer bytes than offered: 4 out of 10 leaves 6 for the next round.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return last_error();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<bool, std::string> SocketReader::refill(SteadyClock::time_point deadline) {
  for (;;) {
    // Rounding up keeps a remaining 0.4 ms as 1 ms; cut to 0 it would count as passed. The time
    // left is worked out again after an interruption, so signals do not stretch the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0)
      return std::unexpected(std::string("request deadline passed"));
    if (!set_receive_timeout(fd_, left))
      return last_error();
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return std::unexpected(std::string("request deadline passed"));
    if (n < 0 && errno != ECONNRESET && errno != ESHUTDOWN)
      return last_error();
    // A closed or reset connection leaves the buffer empty and returns false for the end of the
    // stream. Old contents are overwritten, so the caller must have used them up.
    start_ = 0;
    end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0;
  }
}

// Bytes after the newline stay in the buffer for the next call. A last line without a newline
// still comes back as Line.
std::expected<LineRead, std::string>
SocketReader::read_line_with_deadline(SteadyClock::time_point deadline, std::string &line) {
  line.clear();
  bool ended = false;
  // Reading stops one byte past the limit, newline counted: with a limit of 4, "abc\n" is a Line
  // and "abcd\n" is TooLong.
  while (!ended && line.size() <= kLineLimit) {
    if (start_ == end_) {
      const auto more = refill(deadline);
      if (!more)
        return std::unexpected(more.error());
      if (!*more)
        break;
    }
    const char c = buffer_[start_++];
    line += c;
    ended = c == '\n';
  }
  if (line.empty())
    return LineRead::Eof;
  if (line.size() > kLineLimit)
    return LineRead::TooLong;
  if (!is_utf8(line))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return LineRead::Line;
}

} // namespace app
