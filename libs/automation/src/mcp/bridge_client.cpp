#include "automation/mcp_bridge_client.hpp"

#include "automation/limits.hpp"
#include "automation/reply_encoding.hpp"
#include "line_reader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::chrono::seconds kReplyTimeout{120};
constexpr std::size_t kMaxBridgeReply = 8388608;

AutomationError bridge_error(std::string text) {
  return AutomationError{AutomationError::Kind::Bridge, std::move(text), {}};
}
AutomationError app_error(std::string text) {
  return AutomationError{AutomationError::Kind::App, std::move(text), {}};
}

// Why a round trip failed: before the request left, after it, or while waiting for the reply.
enum class Stage : std::uint8_t { NotSent, Sent, TimedOut };

struct Failure {
  Stage stage;
  std::string cause;
};

class LoopbackBridge final : public McpBridge {
public:
  LoopbackBridge(std::string address, std::string token)
      : address_(std::move(address)), token_(std::move(token)) {}
  ~LoopbackBridge() override { disconnect(); }

  AutomationResult<Json> send(std::string_view method, const Json &params) override {
    return request(method, params, false);
  }
  AutomationResult<Json> send_read(std::string_view method, const Json &params) override {
    return request(method, params, true);
  }

private:
  AutomationResult<Json> request(std::string_view method, const Json &params, bool read) {
    std::lock_guard guard(lock_);
    const std::string line =
        encode_limited(Json{{"id", ++next_id_}, {"method", method}, {"params", params}},
                       kMaxResponseBytes)
            .value_or(std::string()) +
        '\n';
    if (line.size() > kMaxRequestLineBytes)
      return std::unexpected(bridge_error(
          fmt::format("request is {} bytes; maximum is {}", line.size(), kMaxRequestLineBytes)));
    auto reply = round_trip(line);
    if (!reply && read && reply.error().stage != Stage::TimedOut) {
      disconnect();
      reply = round_trip(line);
    }
    if (!reply)
      return std::unexpected(bridge_error(failure_text(method, reply.error(), read)));
    return answer_of(*reply);
  }

  static std::string failure_text(std::string_view method, const Failure &failure, bool read) {
    const std::string_view retry = read ? "a read may be retried safely"
                                        : "operation may have completed; inspect state before "
                                          "retrying";
    switch (failure.stage) {
    case Stage::NotSent:
      return fmt::format("`{}` failed: {}; the request was not sent", method, failure.cause);
    case Stage::Sent:
      return fmt::format("`{}` failed: {}; operation may have completed; inspect state before "
                         "retrying",
                         method, failure.cause);
    case Stage::TimedOut:
      break;
    }
    return fmt::format("`{}` timed out after {}s; {}; {}", method, kReplyTimeout.count(),
                       "the command may still be running, or the app was not drawing frames "
                       "(display asleep, window fully occluded, or a long operation blocked the "
                       "frame loop)",
                       retry);
  }

  static AutomationResult<Json> answer_of(const std::string &line) {
    const Json reply = Json::parse(line, nullptr, false);
    if (reply.is_object() && reply.value("ok", false) == true)
      return reply.value("result", Json());
    const auto error = reply.is_object() ? reply.find("error") : Json::const_iterator{};
    if (reply.is_object() && error != reply.end() && error->is_string())
      return std::unexpected(app_error(error->get<std::string>()));
    return std::unexpected(app_error("unknown error"));
  }

  std::expected<std::string, Failure> round_trip(const std::string &line) {
    if (fd_ < 0)
      if (auto opened = connect_and_auth(); !opened)
        return std::unexpected(Failure{Stage::NotSent, opened.error()});
    if (!write_all(line)) {
      const std::string cause = std::strerror(errno);
      disconnect();
      return std::unexpected(Failure{Stage::Sent, cause});
    }
    auto reply = read_reply();
    if (!reply)
      disconnect();
    return reply;
  }

  std::expected<void, std::string> connect_and_auth() {
    const std::size_t colon = address_.rfind(':');
    if (colon == std::string::npos)
      return std::unexpected(fmt::format("bridge address `{}` has no port", address_));
    std::string host = address_.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), address_.c_str() + colon + 1, &hints, &found);
        rc != 0)
      return std::unexpected(std::string(::gai_strerror(rc)));
    std::string cause = "no address";
    for (addrinfo *a = found; a && fd_ < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
        fd_ = fd;
        break;
      }
      cause = std::strerror(errno);
      if (fd >= 0)
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0)
      return std::unexpected(cause);
    timeval tv{static_cast<time_t>(kReplyTimeout.count()), 0};
    (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    reader_ = std::make_unique<LineReader>(
        [fd = fd_](char *buffer, std::size_t size) { return ::recv(fd, buffer, size, 0); },
        kMaxBridgeReply);
    const Json auth{{"id", 0}, {"method", "auth"}, {"params", {{"token", token_}}}};
    if (!write_all(auth.dump() + '\n'))
      return fail_auth(std::strerror(errno));
    auto reply = read_reply();
    if (!reply)
      return fail_auth(reply.error().cause);
    if (auto ok = answer_of(*reply); !ok)
      return fail_auth("authentication refused: " + ok.error().text);
    return {};
  }

  std::expected<void, std::string> fail_auth(std::string cause) {
    disconnect();
    return std::unexpected(std::move(cause));
  }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::expected<std::string, Failure> read_reply() {
    std::string line;
    switch (reader_->next(line)) {
    case LineReader::Status::Line:
      return line;
    case LineReader::Status::TooLong:
      return std::unexpected(
          Failure{Stage::Sent, fmt::format("bridge response exceeds {} bytes", kMaxBridgeReply)});
    case LineReader::Status::End:
      return std::unexpected(Failure{Stage::Sent, "connection closed by the app"});
    case LineReader::Status::Error:
      break;
    }
    const int error = reader_->error();
    if (error == EAGAIN || error == EWOULDBLOCK)
      return std::unexpected(Failure{Stage::TimedOut, "timeout"});
    return std::unexpected(Failure{Stage::Sent, std::strerror(error)});
  }

  void disconnect() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    reader_.reset();
  }

  std::string address_;
  std::string token_;
  std::mutex lock_;
  int fd_ = -1;
  std::unique_ptr<LineReader> reader_;
  std::uint64_t next_id_ = 0;
};

} // namespace

std::shared_ptr<McpBridge> new_loopback_bridge(std::string address, std::string token) {
  return std::make_shared<LoopbackBridge>(std::move(address), std::move(token));
}

} // namespace automation
