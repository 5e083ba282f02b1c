#pragma once
// MCP over standard input and output: one JSON-RPC 2.0 message per line, at most 1,048,576
// bytes with its line end, in UTF-8. Blank lines are skipped; a line that is not one JSON value
// (nesting at most 128 levels) is answered with the parse error -32700 and id null, and the
// session goes on. Every output line is one complete message, written and flushed alone.
//
// The session: "initialize" is answered at once; until it is, only "ping" and requests that
// carry the current revision's metadata are served. Every other request runs on a thread of
// its own, so a long tool call never stops the reading of the next line; the headless
// session's lock keeps engine work in order. "notifications/cancelled" marks its request
// cancelled: a cancelled request gets no reply. The session ends at the end of the input,
// after every running request has answered.
//
// Errors: an over-long line ("request exceeds 1048576 bytes"), input that is not UTF-8, a read
// or write failure end the session as Io errors; input that ends before "initialize" was
// answered is "MCP init: connection closed: initialize request".

#include "automation/automation_error.hpp"
#include "automation/mcp_server.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace automation {

inline constexpr std::size_t kMcpLineLimit = 1048576;
inline constexpr std::size_t kMcpMaxJsonDepth = 128;

// The line's JSON-RPC parse-error reply, or none when it is one well-formed JSON value.
std::optional<std::string> mcp_parse_error_line(std::string_view line);

// The JSON-RPC side of a session, fed one well-formed JSON line at a time.
class McpSession {
public:
  using Write = std::function<void(const std::string &line)>; // one message, no line feed

  McpSession(McpServer server, Write write);
  ~McpSession();
  McpSession(const McpSession &) = delete;
  McpSession &operator=(const McpSession &) = delete;

  void receive(std::string_view line);
  // Waits until every request received so far has been answered.
  void drain();
  bool initialized() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

[[nodiscard]] AutomationResult<void> mcp_serve_stdio(McpServer server, int in_fd, int out_fd);

} // namespace automation
