/*
 * Drives the MCP line transport over real pipes and checks its replies, its line limit and the
 * errors that end a session. serve_bytes sends raw input through one pipe, collects the output of
 * another, and returns the result of the serving call beside the parsed output lines; the session
 * tests then check both. Parse error replies are also tested alone, by calling the function that
 * builds them with no pipe or session.
 */
#include "automation/mcp_transport.hpp"
#include "mcp_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace {

using mcp_test::Json;

struct ServeOutcome {
  automation::AutomationResult<void> result;
  std::vector<Json> lines;
};

// Feeds the bytes to a served session through a pipe and collects its output lines.
ServeOutcome serve_bytes(const std::string &input) {
  int in[2];
  int out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  // Feeding and collecting need their own threads because a pipe holds a limited number of bytes:
  // with input near the line limit, one thread would block in write before the server began to
  // read. Closing the write end gives the server its end of input.
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      // write may take fewer bytes than it was offered, so the view shrinks by the count returned
      // until nothing is left.
      const ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread collector([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
  });
  // Blocks until the session ends. The write end of the output pipe must be closed before the
  // collector is joined, because its read returns 0 only once no write end is open.
  ServeOutcome outcome{automation::mcp_serve_stdio(mcp_test::headless_server(), in[0], out[1]), {}};
  ::close(out[1]);
  ::close(in[0]);
  feeder.join();
  collector.join();
  ::close(out[0]);
  std::size_t start = 0;
  for (std::size_t lf; (lf = output.find('\n', start)) != std::string::npos; start = lf + 1) {
    EXPECT_NE(output[lf - 1], '\r');
    outcome.lines.push_back(Json::parse(output.substr(start, lf - start)));
  }
  // start is one past the last line feed, so it equals the size only when the output ends with a
  // complete line or is empty.
  EXPECT_EQ(start, output.size()) << "output ends inside a line";
  return outcome;
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

TEST(McpTransport, MalformedLinesGetParseErrors) {
  // The second row holds two values on one line and the third starts with a byte order mark.
  const std::pair<std::string, const char *> malformed[] = {
      {R"({"jsonrpc":"2.0",)", "parse error: "},
      {"{} {}", "parse error: "},
      {"\xEF\xBB\xBF{}", "parse error: "},
      {std::string(129, '[') + std::string(129, ']'), "parse error: recursion limit exceeded"},
  };
  for (const auto &[line, prefix] : malformed) {
    const auto reply = automation::mcp_parse_error_line(line);
    ASSERT_TRUE(reply) << line;
    const Json parsed = Json::parse(*reply);
    EXPECT_EQ(parsed["error"]["code"], -32700);
    EXPECT_EQ(parsed["id"], nullptr);
    EXPECT_TRUE(parsed["error"]["message"].get<std::string>().starts_with(prefix)) << *reply;
    // Checked on the raw text, because the parsed form cannot show that the code is written before
    // the message.
    EXPECT_TRUE(reply->starts_with(R"({"error":{"code":-32700,"message":)"));
  }
  // A bare number is no request, yet it gets no parse error: only the syntax is judged here.
  for (const char *valid : {"5", "[1,2]", " {\"a\" : 1 } "})
    EXPECT_FALSE(automation::mcp_parse_error_line(valid)) << valid;
  // A nesting depth of 128 still parses; 129, in the table above, does not.
  EXPECT_FALSE(automation::mcp_parse_error_line(std::string(128, '[') + std::string(128, ']')));
}

TEST(McpTransport, SessionOverAPipe) {
  // Eight input lines give six replies: the blank line and the notification get none.
  const auto outcome = serve_bytes(
      "  \t\n" + kInitialize + "\r\n" +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n{oops\n" +
      R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})" + "\n" +
      R"({"jsonrpc":"2.0","id":3,"method":"nope"})" + "\n" + R"({"id":4,"method":"ping"})" + "\n" +
      R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
  ASSERT_TRUE(outcome.result) << outcome.result.error().display();
  ASSERT_EQ(outcome.lines.size(), 6u);
  EXPECT_EQ(outcome.lines[0]["id"], 1);
  EXPECT_EQ(outcome.lines[0]["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(outcome.lines[1]["error"]["code"], -32700);
  // The other replies come from their own threads, in any order.
  std::map<std::string, Json> by_id;
  // The first two replies have fixed places, so the map starts at the third. Keys are dumped ids,
  // so the string id keeps its quotes and cannot be mixed up with a number.
  for (std::size_t i = 2; i < outcome.lines.size(); ++i)
    by_id[outcome.lines[i]["id"].dump()] = outcome.lines[i];
  EXPECT_EQ(by_id["\"t\""]["result"]["tools"].size(), 25u);
  EXPECT_EQ(by_id["3"]["error"]["code"], -32601);
  EXPECT_EQ(by_id["4"]["error"]["code"], -32600); // no "jsonrpc": "2.0"
  EXPECT_EQ(by_id["5"]["result"], Json::object()) << "the last line has no line feed";
}

TEST(McpTransport, SessionEndings) {
  // End of input before the initialize request is an error; the same end after it is a normal
  // finish, as the padded request below shows.
  const auto empty = serve_bytes("");
  ASSERT_FALSE(empty.result);
  EXPECT_EQ(empty.result.error().display(), "MCP init: connection closed: initialize request");

  // 1,048,575 bytes and a line feed pass; one byte more ends the session.
  std::string padded = kInitialize;
  // Trailing spaces keep the request valid JSON, so only its length is under test.
  padded.resize(automation::kMcpLineLimit - 1, ' ');
  const auto fits = serve_bytes(padded + "\n");
  EXPECT_TRUE(fits.result) << fits.result.error().display();
  EXPECT_EQ(fits.lines.size(), 1u);
  // The extra byte is a carriage return, so it counts towards the limit even though it belongs to
  // the line ending.
  const auto too_long = serve_bytes(padded + "\r\n");
  ASSERT_FALSE(too_long.result);
  EXPECT_EQ(too_long.result.error().display(), "I/O: request exceeds 1048576 bytes");

  // Bad encoding ends the session, unlike the malformed JSON line in the test above, which gets a
  // reply and lets the session go on.
  const auto not_utf8 = serve_bytes(kInitialize + "\n\"\xFF\"\n");
  ASSERT_FALSE(not_utf8.result);
  EXPECT_TRUE(not_utf8.result.error().display().starts_with("I/O: invalid utf-8"));
}

} // namespace
