/*
 * Sends requests to the running editor over a stream socket, one JSON line each way, and turns the
 * outcome into a value or an error text that tells whether the request may have run. A call takes
 * its turn in arrival order, reuses the open connection or connects and authenticates a new one,
 * writes its line and reads lines until one carries its id. A timeout, a transport failure or an
 * exceeded size limit drops the connection, and the next call opens another. Calls made as reads
 * get a second attempt after a transport failure; other calls are sent at most once.
 */
#include "automation/bridge_client.hpp"

#include "automation/control_token.hpp"
#include "automation/limits.hpp"
#include "codecs/bounded_json.hpp"
#include "control_request.hpp"
#include "line_reader.hpp"
#include "loopback_address.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <variant>

namespace automation {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBridgeReplyBytes = 8388608;
constexpr std::string_view kTimeoutCause =
    "the command may still be running, or the app was not drawing frames (display asleep, window "
    "fully occluded, or a long operation blocked the frame loop)";
constexpr std::string_view kMayHaveCompleted =
    "operation may have completed; inspect state before retrying";

AutomationError bridge_error(std::string text) {
  return AutomationError{AutomationError::Kind::Bridge, std::move(text), {}};
}

// Why one attempt failed, when it failed in transport or time; callers only ever see its text.
struct BridgeFailure {
  // bridge_call picks the retry and bridge_failure_text the wording by this kind, so a failure
  // must not be NotSent once bytes of the request itself may have left.
  enum class Kind : std::uint8_t {
    NotSent,         // certainly not delivered: no connection, or authentication did not finish
    SentUnconfirmed, // the connection failed after the request may have been written
    TimedOut,        // no matching reply in time
  };
  Kind kind = Kind::NotSent;
  std::string detail; // all but TimedOut
};
using Attempt = std::variant<Json, AutomationError, BridgeFailure>;

BridgeFailure not_sent(std::string detail) {
  return {BridgeFailure::Kind::NotSent, std::move(detail)};
}

// bridge_exchange does not know which phase it serves: open_connection maps both TimedOut and
// Transport to NotSent, while bridge_attempt maps them to TimedOut and SentUnconfirmed.
struct TimedOut {};

// A transport failure of one exchange: the connection is no longer usable.
struct Transport {
  std::string message;
};
using Exchanged = std::variant<Json, AutomationError, Transport, TimedOut>;

class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  ~Socket() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int fd() const { return fd_; }

private:
  int fd_;
};

// The reader's callback captures `this`, so an instance must stay at its address; it is therefore
// held by unique_ptr. `deadline` must be set before the reader is used, because read_some takes
// its limit from there; bridge_exchange does so.
struct BridgeConnection {
  std::unique_ptr<Socket> socket;
  LineReader reader;
  Clock::time_point deadline{};
  Clock::time_point last_used{};

  explicit BridgeConnection(std::unique_ptr<Socket> s)
      : socket(std::move(s)),
        reader([this](char *buffer, std::size_t size) { return read_some(buffer, size); },
               kMaxBridgeReplyBytes) {}

  // Reads what is there before the deadline; -1 with ETIMEDOUT after it.
  long read_some(char *buffer, std::size_t size) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The time left is cut to whole milliseconds, so less than 1 ms counts as expired.
      if (left.count() <= 0) {
        errno = ETIMEDOUT;
        return -1;
      }
      pollfd wanted{socket->fd(), POLLIN, 0};
      // The wait is capped to fit poll's int; a wake with nothing ready goes back to the deadline
      // check.
      const int ready =
          ::poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready < 0)
        return -1;
      if (ready == 0)
        continue;
      // A result of 0 means that the peer has closed its side.
      const ssize_t got = ::recv(socket->fd(), buffer, size, 0);
      if (got < 0 && errno == EINTR)
        continue;
      return static_cast<long>(got);
    }
  }
};

std::string system_text(int error) { return std::strerror(error); }

// The deadline spans the whole line, not each send. On false a part of the line may already be
// out, so the connection cannot carry another request.
bool write_all(int fd, std::string_view bytes, Clock::time_point deadline, int &error) {
  while (!bytes.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      error = ETIMEDOUT;
      return false;
    }
    pollfd wanted{fd, POLLOUT, 0};
    // A poll timeout or failure only leads back to the deadline check, which decides when to give
    // up.
    if (::poll(&wanted, 1, static_cast<int>(left.count())) <= 0)
      continue;
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE, which
    // would by default end the process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0) {
      error = sent < 0 ? errno : EPIPE;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// One request and its matching reply line; lines with another id, or that are no JSON object,
// are skipped (late replies of abandoned requests among them).
Exchanged bridge_exchange(BridgeConnection &connection, std::uint64_t id, std::string_view method,
                          const Json &params, Clock::time_point deadline) {
  const std::string line = control_request_line({id, std::string(method), params});
  // Checked before anything is written. The Message kind matters: bridge_attempt drops the
  // connection on it, as it does for an oversized reply.
  if (line.size() > MAX_REQUEST_LINE_BYTES)
    return AutomationError::message(
        fmt::format("request is {} bytes; maximum is {}", line.size(), MAX_REQUEST_LINE_BYTES));
  // One deadline covers the write and the reads, so skipped lines do not extend the wait.
  connection.deadline = deadline;
  int error = 0;
  if (!write_all(connection.socket->fd(), line, deadline, error))
    return error == ETIMEDOUT ? Exchanged(TimedOut{}) : Exchanged(Transport{system_text(error)});
  std::string reply;
  for (;;) {
    const LineReader::Status status = connection.reader.next(reply);
    if (status == LineReader::Status::TooLong)
      return AutomationError::message(fmt::format(
          "bridge response exceeds {} bytes; operation may have completed", kMaxBridgeReplyBytes));
    if (status == LineReader::Status::Error)
      return connection.reader.error() == ETIMEDOUT
                 ? Exchanged(TimedOut{})
                 : Exchanged(Transport{system_text(connection.reader.error())});
    if (status == LineReader::Status::End)
      return Transport{"connection closed by the app"};
    const Json parsed = codecs::parse_bounded_json(reply).value_or(Json());
    if (!parsed.is_object())
      continue;
    const auto got = parsed.find("id");
    // The id must be an unsigned number: for request 7 the value 7 matches, while "7", -7 and 7.0
    // do not.
    if (got == parsed.end() || !got->is_number_unsigned() || got->get<std::uint64_t>() != id)
      continue;
    const auto ok = parsed.find("ok");
    // Only a boolean true counts as success; a missing or non-boolean "ok" makes the reply an App
    // error. Success without a "result" gives null.
    if (ok != parsed.end() && ok->is_boolean() && ok->get<bool>()) {
      const auto result = parsed.find("result");
      return result == parsed.end() ? Json() : *result;
    }
    const auto text = parsed.find("error");
    return AutomationError{AutomationError::Kind::App,
                           text != parsed.end() && text->is_string() ? text->get<std::string>()
                                                                     : "unknown error",
                           {}};
  }
}

// Host and port of "host:port" ("[::1]:9000" too).
std::pair<std::string, std::string> split_address(const std::string &address) {
  // The last colon starts the port, since an IPv6 host has colons of its own: "[::1]:9000" splits
  // into "[::1]" and "9000", and the brackets are then removed because getaddrinfo expects the
  // bare host.
  const auto colon = address.rfind(':');
  std::string host = colon == std::string::npos ? address : address.substr(0, colon);
  const std::string port = colon == std::string::npos ? "" : address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  return {host, port};
}

// A connected socket within the timeout, or why not (never sent).
std::variant<std::unique_ptr<Socket>, BridgeFailure> connect_to(const std::string &address,
                                                                std::chrono::milliseconds timeout) {
  const auto refused = [&](const std::string &why) {
    return not_sent(fmt::format("cannot connect to {} ({}); start the app with `lumivandre "
                                "--control <port>` and matching control credentials",
                                address, why));
  };
  const auto [host, port] = split_address(address);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return refused("could not resolve to any address");
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
  // Shared by all resolved addresses, so a host with several of them does not multiply the
  // timeout.
  const auto deadline = Clock::now() + timeout;
  std::string last = "could not resolve to any address";
  for (const addrinfo *at = found; at; at = at->ai_next) {
    // The socket is non-blocking, so connect returns at once with EINPROGRESS and the wait can be
    // limited by poll.
    auto socket = std::make_unique<Socket>(
        ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol));
    if (socket->fd() < 0) {
      last = system_text(errno);
      continue;
    }
    if (::connect(socket->fd(), at->ai_addr, at->ai_addrlen) == 0)
      return socket;
    if (errno != EINPROGRESS) {
      last = system_text(errno);
      continue;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd wanted{socket->fd(), POLLOUT, 0};
    const int ready = left.count() > 0 ? ::poll(&wanted, 1, static_cast<int>(left.count())) : 0;
    // The shared time is used up, so the remaining addresses are not tried.
    if (ready == 0)
      return not_sent(fmt::format("timed out connecting to {}", address));
    // Being writable only says that the attempt has ended; SO_ERROR tells how, with 0 meaning
    // connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (ready < 0 || ::getsockopt(socket->fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
      error = errno;
    if (error == 0)
      return socket;
    last = system_text(error);
  }
  return refused(last);
}

// Waiting callers are served in arrival order.
class Turnstile {
public:
  class Turn {
  public:
    // Takes the next number and waits until `serving_` reaches it: with `serving_` at 4 and
    // numbers 4, 5 and 6 handed out, 5 goes on only when the Turn of 4 is destroyed. The
    // destructor passes the turn on, so an early return or an exception does not block the queue.
    explicit Turn(Turnstile &t) : turnstile_(t) {
      std::unique_lock lock(t.mutex_);
      const std::uint64_t mine = t.next_ticket_++;
      t.changed_.wait(lock, [&] { return t.serving_ == mine; });
    }
    ~Turn() {
      {
        const std::lock_guard lock(turnstile_.mutex_);
        ++turnstile_.serving_;
      }
      // All waiters must wake, because each waits for its own number; waking a single one could
      // pick a thread whose turn has not come, and the queue would stall.
      turnstile_.changed_.notify_all();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

  private:
    Turnstile &turnstile_;
  };

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

} // namespace

struct BridgeClient {
  std::string address;
  std::string token; // lower case
  BridgeTimings timings;
  std::unique_ptr<BridgeConnection> connection; // guarded by `turns`
  // Counts on across reconnects and is used for authentication too, so a late reply to an
  // abandoned request does not match a newer one.
  std::atomic<std::uint64_t> next_id{1};
  Turnstile turns;
};

namespace {

// Connects and authenticates; an outcome when that ended the attempt.
std::optional<Attempt> open_connection(BridgeClient &client) {
  auto connected = connect_to(client.address, client.timings.connect);
  if (auto *failed = std::get_if<BridgeFailure>(&connected))
    return Attempt(std::move(*failed));
  auto connection = std::make_unique<BridgeConnection>(std::move(std::get<0>(connected)));
  const std::uint64_t id = client.next_id++;
  Exchanged authed = bridge_exchange(*connection, id, "auth", Json{{"token", client.token}},
                                     Clock::now() + client.timings.auth);
  // Only the authentication has been written so far, so a timeout or a broken connection here
  // means that the caller's request was not sent. An error reply to it passes through unchanged.
  if (std::holds_alternative<TimedOut>(authed))
    return Attempt(not_sent("control authentication timed out"));
  if (auto *transport = std::get_if<Transport>(&authed))
    return Attempt(not_sent(bridge_error(transport->message).display()));
  if (auto *error = std::get_if<AutomationError>(&authed))
    return Attempt(std::move(*error));
  connection->last_used = Clock::now();
  // Stored only after authentication succeeded, so a connection found in the client may carry
  // requests; the earlier returns close theirs.
  client.connection = std::move(connection);
  return std::nullopt;
}

// One attempt, under the client's turn from the idle check to the end of the exchange.
Attempt bridge_attempt(BridgeClient &client, std::string_view method, const Json &params) {
  // Held until the function returns, because the connection is shared by all callers. Waiting for
  // the turn does not count against request_timeout, which starts with the exchange.
  const Turnstile::Turn turn(client.turns);
  // A reference to the client's own pointer, so the connection that open_connection stores is seen
  // here as well.
  auto &connection = client.connection;
  if (connection && Clock::now() - connection->last_used >= client.timings.idle_limit)
    connection.reset();
  if (!connection)
    if (auto ended = open_connection(client))
      return std::move(*ended);
  const std::uint64_t id = client.next_id++;
  Exchanged outcome = bridge_exchange(*connection, id, method, params,
                                      Clock::now() + client.timings.request_timeout);
  if (auto *value = std::get_if<Json>(&outcome)) {
    connection->last_used = Clock::now();
    return std::move(*value);
  }
  if (auto *error = std::get_if<AutomationError>(&outcome)) {
    // The editor's own error reply leaves the connection in step; a size limit does not.
    if (error->kind == AutomationError::Kind::Message)
      connection.reset();
    else
      connection->last_used = Clock::now();
    return std::move(*error);
  }
  // What remains is a transport failure or a timeout. A half-written line or a late reply may
  // still be under way, so the connection is not reused.
  connection.reset();
  if (auto *transport = std::get_if<Transport>(&outcome))
    return BridgeFailure{BridgeFailure::Kind::SentUnconfirmed,
                         bridge_error(transport->message).display()};
  return BridgeFailure{BridgeFailure::Kind::TimedOut, {}};
}

// What the caller sees of an outcome: a value or a passed-through error unchanged, a failure as
// the bridge error that says whether a retry is safe.
AutomationResult<Json> bridge_failure_text(const BridgeClient &client, std::string_view method,
                                           Attempt outcome, bool read) {
  if (auto *value = std::get_if<Json>(&outcome))
    return std::move(*value);
  if (auto *error = std::get_if<AutomationError>(&outcome))
    return std::unexpected(std::move(*error));
  const auto &failure = std::get<BridgeFailure>(outcome);
  switch (failure.kind) {
  case BridgeFailure::Kind::NotSent:
    return std::unexpected(bridge_error(
        fmt::format("`{}` failed: {}; the request was not sent", method, failure.detail)));
  case BridgeFailure::Kind::SentUnconfirmed:
    return std::unexpected(bridge_error(
        fmt::format("`{}` failed: {}; operation may have completed; inspect state before retrying",
                    method, failure.detail)));
  case BridgeFailure::Kind::TimedOut:
    break;
  }
  // Cut to whole seconds: 2500 ms is shown as "2s".
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(client.timings.request_timeout).count();
  return std::unexpected(bridge_error(fmt::format(
      "`{}` timed out after {}; {}; {}", method, fmt::format("{}s", seconds), kTimeoutCause,
      read ? std::string_view("a read may be retried safely") : kMayHaveCompleted)));
}

AutomationResult<Json> bridge_call(BridgeClient &client, std::string_view method,
                                   const Json &params, bool read) {
  Attempt outcome = bridge_attempt(client, method, params);
  const auto *failure = std::get_if<BridgeFailure>(&outcome);
  // SentUnconfirmed may mean that the request already ran, which only a read can repeat. The
  // second attempt takes a new turn, so callers already waiting go first, and its outcome replaces
  // the first one. A timeout is reported without another attempt.
  if (read && failure && failure->kind != BridgeFailure::Kind::TimedOut)
    outcome = bridge_attempt(client, method, params);
  return bridge_failure_text(client, method, std::move(outcome), read);
}

} // namespace

// Makes no connection: only the address and the token are checked here, so an app that is not
// running shows up at the first call.
AutomationResult<std::shared_ptr<BridgeClient>>
bridge_client_new(std::string address, std::string_view token, BridgeTimings timings) {
  if (auto checked = check_loopback_address(address); !checked)
    return std::unexpected(std::move(checked.error()));
  auto lower = checked_control_token(token);
  if (!lower)
    return std::unexpected(std::move(lower.error()));
  auto client = std::make_shared<BridgeClient>();
  client->address = std::move(address);
  client->token = std::move(*lower);
  client->timings = timings;
  return client;
}

// For methods that may change something: there is no second attempt, since a repeat could carry
// out the operation twice.
AutomationResult<Json> bridge_send(BridgeClient &client, std::string_view method,
                                   const Json &params) {
  return bridge_call(client, method, params, false);
}

// Passes `read` as true, so the request may be sent twice and the method must bear a repeat; a
// timeout text then says that a retry is possible.
AutomationResult<Json> bridge_send_flagged(BridgeClient &client, std::string_view method,
                                           const Json &params) {
  return bridge_call(client, method, params, true);
}

} // namespace automation
