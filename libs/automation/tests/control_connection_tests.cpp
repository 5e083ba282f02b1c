/*
 * Drives a control connection from the peer's side over a socket pair while the server end runs on
 * its own thread. A peer must authenticate with its first request and within an allowance, and
 * only then are other methods answered. The tests read both the reply lines and the final outcome,
 * since a refused peer still ends without an error and a late one does not.
 */
#include "automation/control_server.hpp"
#include "automation/limits.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::HasErrorText;

const std::string kConnectionToken(64, 'd');

// One connection served on a thread over a socket pair; the test speaks for the peer.
struct ServedConnection {
  automation::SharedSession shared;
  int peer = -1;
  std::future<automation::AutomationResult<void>> outcome;

  explicit ServedConnection(std::chrono::milliseconds allowance) {
    shared.session = automation::new_headless_session(automation::FileAccess::not_granted());
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[0];
    // The server's descriptor is copied into the lambda because the array is gone once the
    // constructor returns.
    outcome = std::async(std::launch::async, [this, fd = fds[1], allowance] {
      return automation::serve_connection(shared, fd, kConnectionToken, allowance);
    });
  }
  // Closing the peer first lets the server see the end of input. The future's destructor, which
  // runs afterwards, waits for the thread and would otherwise hang on an open connection.
  ~ServedConnection() {
    if (peer >= 0)
      ::close(peer);
  }

  void send(const std::string &bytes) const {
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Everything the server writes until it closes its end.
  std::string read_to_end() const {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  // Reads one byte at a time so that nothing beyond the LF is taken from the next reply.
  std::string read_line() const {
    std::string got;
    char c;
    while (::recv(peer, &c, 1, 0) == 1 && c != '\n')
      got.push_back(c);
    return got;
  }
};

TEST(AutomationConnection, SilentAndTricklingPeersAreClosedAtTheDeadline) {
  // The first peer sends nothing and the second stops within a line; a partial line must not
  // extend the allowance.
  for (const std::string &partial : {std::string(), std::string(R"({"method":"au)")}) {
    ServedConnection served(200ms);
    const auto start = std::chrono::steady_clock::now();
    served.send(partial);
    EXPECT_EQ(served.read_to_end(), "") << partial;
    EXPECT_THAT(served.outcome.get(), HasErrorText("I/O: not authenticated in time"));
    // The bound is far above the 200 ms allowance, so a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
}

TEST(AutomationConnection, AuthenticationGateThenRequests) {
  ServedConnection served(5s);
  // The blank lines get no reply. The first real request is not "auth", so it is refused and the
  // connection closes.
  served.send("\n  \r\n"
              R"({"id":1,"method":"methods"})"
              "\n");
  EXPECT_EQ(served.read_line(), R"({"error":"authentication required","id":1,"ok":false})");
  EXPECT_EQ(served.read_to_end(), "");
  EXPECT_TRUE(served.outcome.get());

  ServedConnection good(5s);
  // The server's token is in lower case and this one in upper case; they are accepted as equal.
  const std::string auth =
      R"({"id":2,"method":"auth","params":{"token":")" + std::string(64, 'D') + "\"}}\n";
  good.send(auth);
  EXPECT_EQ(good.read_line(), R"({"id":2,"ok":true,"result":"authenticated"})");
  good.send(auth);
  // A second authentication is an error reply only; the connection stays usable for the request
  // that follows.
  EXPECT_EQ(good.read_line(), R"({"error":"already authenticated","id":2,"ok":false})");
  good.send(R"({"id":3,"method":"methods"})");
  ::shutdown(good.peer, SHUT_WR); // the last request ends without its LF
  EXPECT_EQ(nlohmann::json::parse(good.read_line())["result"].size(), 18u);
  EXPECT_TRUE(good.outcome.get());
}

TEST(AutomationConnection, AnOverLongFirstLineIsAnsweredAndEndsTheConnection) {
  ServedConnection served(5s);
  // The line may be larger than the socket's buffer, so it is sent from another thread while this
  // one reads the answer.
  std::thread writer([&] {
    const std::string line(automation::MAX_REQUEST_LINE_BYTES + 1, ' ');
    (void)::send(served.peer, line.data(), line.size(), MSG_NOSIGNAL);
  });
  // No request could be parsed from the line, so the reply has a null id.
  EXPECT_EQ(served.read_to_end(),
            R"({"error":"request exceeds 1048576 bytes","id":null,"ok":false})"
            "\n");
  writer.join();
  EXPECT_TRUE(served.outcome.get());
}

} // namespace
