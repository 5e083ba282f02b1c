// The bridge client against a stand-in editor endpoint on a loopback port that answers each
// request line with lines a test chooses.

#include "automation/bridge_client.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Upper case on purpose: the requests recorded below carry the token in lower case, which shows
// that the client normalises it before sending.
const std::string kBridgeToken(64, 'A');

// Accepts connections one after another; every request line is recorded and answered with the
// lines `answer` gives ("" closes the connection, no lines keeps silent).
class FakeEditor {
public:
  using Answer = std::function<std::vector<std::string>(const json &request)>;

  // The socket listens before the constructor returns, so a client may connect at once even if the
  // thread has not reached accept yet. The thread starts last, when the members it uses are all
  // set up.
  explicit FakeEditor(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at);
    ::listen(listener_, 4);
    // The address was bound with port 0, which lets the system pick a free port; getsockname reads
    // back which one it was.
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &size);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listener down wakes a thread waiting in accept, which then returns from serve. A
  // connection still being served holds up the join until its recv ends, so the tests create their
  // client after the editor and it is destroyed first.
  ~FakeEditor() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, because the serving thread may append while a test is
  // looking at the list.
  std::vector<json> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }

private:
  // Serves one connection to its end before accepting the next, so a second client would wait in
  // the listen queue. A failed accept ends the thread.
  void serve() {
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0)
        return;
      // Counted on accept, before any line is read, so a connection that never gets past
      // authentication counts too.
      ++connections_;
      // Holds the bytes of a line that has not ended yet. One recv may bring part of a line or
      // several lines at once, so lines are cut here and not at recv boundaries.
      std::string pending;
      char buffer[4096];
      bool open = true;
      while (open) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
          break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto cut = pending.find('\n'); cut != std::string::npos; cut = pending.find('\n')) {
          const json request = json::parse(pending.substr(0, cut));
          pending.erase(0, cut + 1);
          {
            // The request is recorded before it is answered, so a test that has its reply is sure
            // to find the request in the list.
            const std::lock_guard lock(mutex_);
            requests_.push_back(request);
          }
          for (const auto &line : answer_(request)) {
            // Lines ahead of the empty one have already been sent, so an answer can hold a reply
            // followed by a close.
            if (line.empty()) {
              open = false;
              break;
            }
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
          }
        }
      }
      ::close(fd);
    }
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<json> requests_;
};

// Copies the request's id into the reply, since the client matches replies to requests by id, and
// ends the line with the LF that frames it.
std::string reply(const json &request, const json &rest) {
  json out = rest;
  out["id"] = request["id"];
  return out.dump() + "\n";
}

// Authenticates every connection and answers "echo" with its params.
std::vector<std::string> echo_answer(const json &request) {
  if (request["method"] == "auth")
    return {reply(request, {{"ok", true}, {"result", "authenticated"}})};
  return {reply(request, {{"ok", true}, {"result", request["params"]}})};
}

// Builds a client with the shared token for the editor's port; tests shorten single timings and
// keep the defaults for the rest.
std::shared_ptr<automation::BridgeClient> client_for(const FakeEditor &editor,
                                                     automation::BridgeTimings timings = {}) {
  auto client = automation::bridge_client_new(editor.address(), kBridgeToken, timings);
  EXPECT_TRUE(client);
  return *client;
}

TEST(BridgeClient, AddressesAndTokens) {
  // An IPv6 address is accepted with or without brackets; in "::1:9000" the port is what follows
  // the last colon.
  for (const char *ok : {"localhost:9000", "[::1]:9000", "127.0.0.1:9000", "::1:9000"})
    EXPECT_TRUE(automation::bridge_client_new(ok, kBridgeToken)) << ok;
  // The host must be one of the accepted spellings: another address of the 127 network and
  // "localhost" in capitals are both refused.
  for (const char *bad : {"127.0.0.2:9000", "LOCALHOST:9000", "example.com:80"})
    EXPECT_THAT(automation::bridge_client_new(bad, kBridgeToken),
                HasErrorText(std::string("bridge address must be loopback, got `") + bad + "`"));
  // One token is too short by a character; the other has the right length but ends in a letter
  // that is not hexadecimal.
  for (const std::string &token : {std::string(63, 'a'), std::string(63, 'a') + "g"})
    EXPECT_THAT(automation::bridge_client_new("localhost:1", token),
                HasErrorText("control token must contain exactly 64 hexadecimal characters"));
}

// Two calls through different functions share one connection. The authentication takes id 1 and
// the calls take 2 and 3, so three requests arrive in all.
TEST(BridgeClient, AuthenticatesOnceAndKeepsIdsRising) {
  FakeEditor editor(echo_answer);
  auto client = client_for(editor);
  EXPECT_EQ(*automation::bridge_send(*client, "echo", json{{"a", 1}}), (json{{"a", 1}}));
  EXPECT_EQ(*automation::bridge_send_flagged(*client, "echo", 5), 5);
  const auto requests = editor.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0],
            (json{{"id", 1}, {"method", "auth"}, {"params", {{"token", std::string(64, 'a')}}}}));
  EXPECT_EQ(requests[1]["id"], 2);
  EXPECT_EQ(requests[2]["id"], 3);
  EXPECT_EQ(editor.connections(), 1);
}

// The pause of 120 ms exceeds the idle limit of 50 ms, so the second call opens a new connection
// and authenticates again. The ids go on across connections: 1 and 2 on the first, 3 and 4 on the
// second.
TEST(BridgeClient, ReconnectsAfterTheIdleLimit) {
  FakeEditor editor(echo_answer);
  auto client = client_for(editor, {.idle_limit = std::chrono::milliseconds(50)});
  ASSERT_TRUE(automation::bridge_send(*client, "echo", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  ASSERT_TRUE(automation::bridge_send(*client, "echo", 2));
  const auto requests = editor.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2],
            (json{{"id", 3}, {"method", "auth"}, {"params", {{"token", std::string(64, 'a')}}}}));
  EXPECT_EQ(editor.connections(), 2);
}

TEST(BridgeClient, SkipsStrayLinesAndReadsTheMatchingReply) {
  FakeEditor editor([](const json &request) -> std::vector<std::string> {
    if (request["method"] == "auth")
      return {reply(request, {{"ok", true}})};
    // Text that is not JSON, JSON that is not an object, and a reply with a foreign id must all be
    // passed over before the matching reply is taken.
    if (request["method"] == "bare")
      return {"not json\n", "[1]\n",
              R"({"id":999,"ok":true,"result":1})"
              "\n",
              reply(request, {{"ok", true}})};
    // The string "true" is not the boolean, so the reply counts as a refusal; having no `error`
    // text, it is reported as unknown.
    if (request["method"] == "refused")
      return {reply(request, {{"ok", "true"}})};
    return {reply(request, {{"ok", false}, {"error", "no document open"}})};
  });
  auto client = client_for(editor);
  // A successful reply without `result` yields null.
  EXPECT_EQ(*automation::bridge_send(*client, "bare", nullptr), json());
  EXPECT_THAT(automation::bridge_send(*client, "refused", nullptr),
              HasErrorText("app: unknown error"));
  EXPECT_THAT(automation::bridge_send(*client, "other", nullptr),
              HasErrorText("app: no document open"));
  EXPECT_EQ(editor.connections(), 1); // the editor's error replies keep the connection
}

TEST(BridgeClient, FailuresSayWhetherARetryIsSafe) {
  int port = 0;
  {
    // The editor exists only to obtain a port. Its destructor closes the listener, so the
    // connection attempt below is refused.
    FakeEditor gone(echo_answer);
    port = std::stoi(gone.address().substr(10));
  }
  auto nobody = automation::bridge_client_new("127.0.0.1:" + std::to_string(port), kBridgeToken);
  ASSERT_TRUE(nobody);
  EXPECT_THAT(automation::bridge_send_flagged(**nobody, "ui.inspect", nullptr),
              HasErrorText("bridge: `ui.inspect` failed: cannot connect to 127.0.0.1:" +
                           std::to_string(port) +
                           " (Connection refused); start the app with `lumivandre --control "
                           "<port>` and matching control credentials; the request was not sent"));

  // The refusal is followed by a close. The client must report the editor's own text and not the
  // lost connection.
  FakeEditor wrong_token([](const json &request) -> std::vector<std::string> {
    return {reply(request, {{"ok", false}, {"error", "authentication required"}}), ""};
  });
  EXPECT_THAT(automation::bridge_send(*client_for(wrong_token), "engine.execute", nullptr),
              HasErrorText("app: authentication required"));

  // The connection drops after the request: a read is sent once more, a change never.
  FakeEditor dropping([](const json &request) -> std::vector<std::string> {
    if (request["method"] == "auth")
      return {reply(request, {{"ok", true}})};
    return {""};
  });
  auto client = client_for(dropping);
  EXPECT_THAT(automation::bridge_send(*client, "engine.execute", nullptr),
              HasErrorText("bridge: `engine.execute` failed: bridge: connection closed by the app; "
                           "operation may have completed; inspect state before retrying"));
  // A change may already have taken effect when the connection drops, so no second connection is
  // made for it.
  EXPECT_EQ(dropping.connections(), 1);
  EXPECT_FALSE(automation::bridge_send_flagged(*client, "ui.inspect", nullptr));
  // The read opens connection 2, loses it, and is sent once more on connection 3; after that the
  // failure is returned.
  EXPECT_EQ(dropping.connections(), 3);

  FakeEditor silent([](const json &request) -> std::vector<std::string> {
    if (request["method"] == "auth")
      return {reply(request, {{"ok", true}})};
    return {};
  });
  // The timeout of 1000 ms appears as "1s" in the message. Unlike a dropped connection, a timeout
  // is not followed by another attempt even for a read, so the count stays at 1.
  auto slow = client_for(silent, {.request_timeout = std::chrono::milliseconds(1000)});
  EXPECT_THAT(automation::bridge_send_flagged(*slow, "ui.screenshot", nullptr),
              HasErrorText("bridge: `ui.screenshot` timed out after 1s; the command may still be "
                           "running, or the app was not drawing frames (display asleep, window "
                           "fully occluded, or a long operation blocked the frame loop); a read "
                           "may be retried safely"));
  EXPECT_EQ(silent.connections(), 1);
}

TEST(BridgeClient, RequestLinesHaveALimit) {
  FakeEditor editor(echo_answer);
  auto client = client_for(editor);
  // {"id":2,"method":"m","params":"…"} plus LF: 34 bytes around the text.
  const std::string fits(1048576 - 34, 'x');
  // The line is exactly 1048576 bytes, which is still allowed. The next request has id 3, also one
  // digit, so one more character makes it 1048577.
  ASSERT_TRUE(automation::bridge_send(*client, "m", fits));
  EXPECT_THAT(automation::bridge_send(*client, "m", fits + "x"),
              HasErrorText("request is 1048577 bytes; maximum is 1048576"));
  // Only the authentication and the first call arrived: the longer line was refused before
  // anything was sent.
  EXPECT_EQ(editor.requests().size(), 2u);
}

} // namespace
