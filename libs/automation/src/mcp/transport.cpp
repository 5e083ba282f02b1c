/*
 * Runs an MCP server over a pair of file descriptors, one JSON message per line. Each line read is
 * stripped of its ending, checked for UTF-8, skipped if blank, answered directly if it does not
 * parse, and otherwise handed to the session. Session replies and parse errors go through one
 * locked output, which remembers its first failure. Input faults end the loop but not the
 * function: the session is drained first, and only then is the outcome chosen.
 */
#include "automation/mcp_transport.hpp"

#include "base/utf8.hpp"
#include "codecs/bounded_json.hpp"
#include "line_reader.hpp"
#include "mcp/unicode_space.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace automation {
namespace {

using Json = nlohmann::json;

// The index reported is a byte offset, not a character count: "ab" followed by the byte FF gives
// index 2.
std::optional<std::string> utf8_fault(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = base::utf8_sequence_length(text.substr(i));
    if (n == 0)
      return fmt::format("invalid utf-8 sequence from index {}", i);
    i += n;
  }
  return std::nullopt;
}

// One output stream shared by the session's replies and the transport's parse errors; the
// first failed write is kept and every later write is dropped.
class Output {
public:
  explicit Output(int fd) : fd_(fd) {}

  void write(const std::string &message) {
    std::lock_guard guard(lock_);
    if (error_)
      return;
    // The line feed is joined on before writing and the lock is held through the loop, so two
    // messages cannot interleave even when a write is split.
    std::string line = message + '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        error_ = n < 0 ? std::strerror(errno) : std::string("write returned zero bytes");
        return;
      }
      // A write may take only part of the line. If 4 of 10 bytes went out, the next pass sends the
      // remaining 6.
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::optional<std::string> error() const {
    std::lock_guard guard(lock_);
    return error_;
  }

private:
  int fd_;
  mutable std::mutex lock_;
  std::optional<std::string> error_;
};

// The line without its line feed and a carriage return just before it.
std::string_view line_body(std::string_view line) {
  // Without a line feed the text is returned whole, so a final carriage return counts as content:
  // "a\r\n" gives "a", but "a\r" is unchanged.
  if (!line.ends_with('\n'))
    return line;
  line.remove_suffix(1);
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return line;
}

} // namespace

// Returns nothing when the line parses, otherwise the complete error reply. Its id is null because
// no request id can be read from text that failed to parse.
std::optional<std::string> mcp_parse_error_line(std::string_view line) {
  std::string fault;
  // The JSON reader would skip a byte-order mark; the protocol has no place for one.
  if (line.starts_with("\xEF\xBB\xBF")) {
    fault = "parse error at byte 1: expected value at line 1 column 1";
  } else {
    const auto parsed = codecs::parse_bounded_json(line, {.max_depth = kMcpMaxJsonDepth});
    if (parsed)
      return std::nullopt;
    fault = parsed.error().kind == codecs::JsonReadError::Kind::TooDeep
                ? fmt::format("recursion limit exceeded: nesting deeper than {} levels",
                              kMcpMaxJsonDepth)
                : parsed.error().detail();
  }
  const Json reply{{"error", {{"code", kParseError}, {"message", "parse error: " + fault}}},
                   {"id", nullptr},
                   {"jsonrpc", "2.0"}};
  // With the replace handler, bytes that are not valid UTF-8 in the fault text are substituted
  // instead of making dump throw.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

AutomationResult<void> mcp_serve_stdio(McpServer server, int in_fd, int out_fd) {
  Output output(out_fd);
  McpSession session(std::move(server), [&](const std::string &line) { output.write(line); });
  LineReader reader([in_fd](char *buffer, std::size_t size) { return ::read(in_fd, buffer, size); },
                    kMcpLineLimit);
  std::string line;
  std::optional<AutomationError> failure;
  for (;;) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End)
      break;
    if (status == LineReader::Status::TooLong) {
      // Faults are stored and the loop left, rather than returned at once, so that the drain below
      // runs on every way out.
      failure = AutomationError::io(fmt::format("request exceeds {} bytes", kMcpLineLimit));
      break;
    }
    if (status == LineReader::Status::Error) {
      failure = AutomationError::io(std::strerror(reader.error()));
      break;
    }
    const std::string_view body = line_body(line);
    if (auto fault = utf8_fault(body)) {
      failure = AutomationError::io(*fault);
      break;
    }
    if (is_unicode_blank(body))
      continue;
    if (auto reply = mcp_parse_error_line(body)) {
      output.write(*reply);
      continue;
    }
    session.receive(body);
    if (output.error())
      break;
  }
  session.drain();
  // An input fault takes precedence over a write error. The write error is read after the drain so
  // that one arising during it is still reported.
  if (failure)
    return std::unexpected(std::move(*failure));
  if (auto error = output.error())
    return std::unexpected(AutomationError::io(*error));
  if (!session.initialized())
    return std::unexpected(AutomationError::message(
        fmt::format("MCP init: {}", "connection closed: initialize request")));
  return {};
}

} // namespace automation
