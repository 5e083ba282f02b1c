// The single-instance hand-off between two starts, and the control server's queue to the frame
// loop, each over real local sockets.

#include "app/control_server.hpp"
#include "app/loopback.hpp"
#include "app/single_instance.hpp"
#include "startup_test_support.hpp"
#include "support/hostile_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Plays both ends of the local protocols inside one process, with the test as the client on real
// sockets. A hand-off request waits in a shared pending list until a window thread takes it, and a
// control request travels through a channel to a thread that stands for the frame loop, whose
// answer returns to the connection. A test that expects success therefore needs such a thread, and
// must stop and join it before the objects it refers to go away. Other tests call the reply and
// text functions directly.
const std::string kHandoffToken(64, 'a');

// Waits of one to two seconds keep a failed hand-off short, yet leave ample room for a window
// thread that polls every few milliseconds.
app::HandoffTimings quick_timings() {
  app::HandoffTimings timings;
  timings.total = 2000ms;
  timings.wait_cap = 1000ms;
  timings.io = 1000ms;
  return timings;
}

// The first start finds nobody and becomes the primary. Its instance.json then tells the second
// start where to connect and which token to send.
TEST(Handoff, SecondStartHandsItsFilesToThePrimary) {
  const auto folder = startup_test::fresh_folder("settings");
  auto first = app::single_instance_handoff(folder, {});
  // This points into the variant, so that variant must outlive the window thread, which reads
  // through the pointer.
  auto *primary = std::get_if<std::unique_ptr<app::PrimaryInstance>>(&first);
  ASSERT_TRUE(primary && *primary);
  const auto record = nlohmann::json::parse(startup_test::read_text(folder / "instance.json"));
  // The length matters because a request whose token is one character shorter is refused.
  EXPECT_EQ(record["token"].get<std::string>().size(), 64u);
  EXPECT_EQ(record["pid"], ::getpid());
  // The window thread alone writes this list and the test reads it after the join, so it needs no
  // lock.
  std::vector<std::vector<std::string>> taken;
  std::atomic<bool> stop{false};
  // Stands for the window's frame loop. Without it the entries would stay pending and both later
  // starts would end as Separate.
  std::thread window([&] {
    while (!stop) {
      for (auto &paths : app::take_pending_opens(*(*primary)->shared()))
        taken.push_back(std::move(paths));
      std::this_thread::sleep_for(10ms);
    }
  });
  // The call returns after the window has taken the entry, so the order of the lists in "taken" is
  // the order of the calls.
  const auto second = app::single_instance_handoff(folder, {"/a.png", "/b.png"}, quick_timings());
  // A start without files is handed over too and arrives as an empty list, which the window can
  // tell from no request at all.
  const auto empty = app::single_instance_handoff(folder, {}, quick_timings());
  stop = true;
  window.join();
  EXPECT_TRUE(std::holds_alternative<app::HandedOff>(second));
  EXPECT_TRUE(std::holds_alternative<app::HandedOff>(empty));
  EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"/a.png", "/b.png"}, {}}));
  (*primary)->release();
  auto after = app::single_instance_handoff(folder, {}, quick_timings());
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<app::PrimaryInstance>>(after))
      << "a released primary lets the next start take over";
}

// The primary listens but nobody takes its pending entries. The second start must then give up and
// run as a separate instance, so its files are not lost.
TEST(Handoff, WindowThatTakesNothingMeansNotTaken) {
  const auto folder = startup_test::fresh_folder("settings");
  auto first = app::single_instance_handoff(folder, {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<app::PrimaryInstance>>(first));
  auto timings = quick_timings();
  // This test uses up its whole waiting time, so the limit is cut from 2000 to 700 ms.
  timings.total = 700ms;
  const auto second = app::single_instance_handoff(folder, {"/x"}, timings);
  const auto *separate = std::get_if<app::Separate>(&second);
  ASSERT_TRUE(separate);
  // The comparison stops at the bracket because the detail after it is not fixed here.
  EXPECT_TRUE(separate->reason.starts_with("the running Lumivandre didn't take the files ("));
}

// Calls the reply function without a socket, with no window thread at first. The refusals share
// one text, so a refusal alone doesn't show which check failed.
TEST(Handoff, RequestValidation) {
  app::HandoffShared shared;
  const auto timings = quick_timings();
  const auto reply = [&](const nlohmann::json &request) {
    return app::handoff_reply(request.dump(), kHandoffToken, shared, timings);
  };
  const std::string refused = R"({"error":"not taken","ok":false})";
  // One character short of the expected 64, with the rest of the request valid.
  EXPECT_EQ(reply({{"open", {"/a"}}, {"token", std::string(63, 'a')}}), refused);
  EXPECT_EQ(reply({{"open", {1}}, {"token", kHandoffToken}}), refused);
  EXPECT_EQ(reply({{"open", "/a"}, {"token", kHandoffToken}}), refused);
  EXPECT_EQ(app::handoff_reply("not json", kHandoffToken, shared, timings), refused);
  // Each of these texts must give the ordinary refusal, not an exception that leaves the function.
  for (const auto &hostile : testing_support::hostile_json_texts())
    EXPECT_EQ(app::handoff_reply(hostile.text, kHandoffToken, shared, timings), refused)
        << hostile.name;
  // One path over the limit; the same request with 4096 paths is accepted further down.
  EXPECT_EQ(reply({{"open", std::vector<std::string>(4097, "/p")}, {"token", kHandoffToken}}),
            refused);
  EXPECT_EQ(reply({{"open", std::vector<std::string>(4096, "/p")},
                   {"token", std::string(64, 'A')},
                   {"wait_ms", -5}}),
            refused)
      << "valid, but nobody takes it within a wait of 0";
  // The request above did enter the list before its wait ran out. Left there, it would be opened
  // later by a window although the sender had been told it wasn't taken.
  EXPECT_TRUE(shared.pending.empty()) << "a refused entry is removed again";
  // The thread ends once it has taken something, so the join below relies on the next request
  // reaching the list.
  std::thread window([&] {
    while (app::take_pending_opens(shared).empty())
      std::this_thread::sleep_for(1ms);
  });
  EXPECT_EQ(reply({{"open", std::vector<std::string>(4096, "/p")},
                   {"token", std::string(64, 'A')},
                   {"wait_ms", 900}}),
            R"({"ok":true})")
      << "the token is compared without case";
  window.join();
  // Set after the join, when no other thread uses the shared state. From here a valid request is
  // refused as well.
  shared.closed = true;
  EXPECT_EQ(reply({{"open", {"/a"}}, {"token", kHandoffToken}, {"wait_ms", 900}}), refused);
}

// The two ends exchange these texts, so they are compared in full: keys in alphabetical order, no
// spaces, and quotes inside a path escaped.
TEST(Handoff, RecordAndRequestTexts) {
  EXPECT_EQ(app::instance_record_text({4242, 51234, kHandoffToken}),
            R"({"pid":4242,"port":51234,"token":")" + kHandoffToken + R"("})");
  EXPECT_EQ(app::handoff_request_line({{"/a b.png", "/\"q\".tif"}, kHandoffToken, 9500}),
            R"({"open":["/a b.png","/\"q\".tif"],"token":")" + kHandoffToken +
                R"(","wait_ms":9500})");
  // No files must be written as an empty array, since a request whose "open" isn't an array is
  // refused.
  EXPECT_EQ(app::handoff_request_line({{}, "t", 0}), R"({"open":[],"token":"t","wait_ms":0})");

  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  // The range is checked before narrowing to 16 bits: otherwise 65536 would turn into 0 and -1
  // into 65535, both accepted values. Key order and outer spaces don't matter and the pid may be
  // missing, but the port and the token must be there with the right types, and nothing may follow
  // the object.
  const std::vector<Case> cases = {
      {R"({"pid":1,"port":0,"token":"t"})", 0},
      {R"( {"token":"t","port":65535} )", 65535},
      {R"({"port":65536,"token":"t"})", std::nullopt},
      {R"({"port":-1,"token":"t"})", std::nullopt},
      {R"({"port":80.5,"token":"t"})", std::nullopt},
      {R"({"port":"80","token":"t"})", std::nullopt},
      {R"({"port":80,"token":7})", std::nullopt},
      {R"({"port":80})", std::nullopt},
      {R"([80,"t"])", std::nullopt},
      {R"({"port":80,"token":"t"} trailing)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto record = app::parse_instance_record(c.text);
    // Reduces the record to its port, so one comparison covers both a refused text and a wrong
    // number.
    EXPECT_EQ(record ? std::optional(record->port) : std::nullopt, c.port) << c.text;
  }
}

// Port 0 makes the system pick an unused port. The listening socket goes away on return, which
// leaves the number for the server to bind.
std::uint16_t free_port() {
  auto socket = app::listen_loopback_port(0);
  return *app::local_port(*socket);
}

// Sends one line and waits up to five seconds for one reply line, newline included. A timeout
// isn't reported here; it shows up as a reply that doesn't match. Calls on one connection share
// its reader.
std::string control_exchange(app::Socket &socket, app::SocketReader &reader,
                             const std::string &line) {
  EXPECT_TRUE(app::send_all(socket.fd(), line + "\n"));
  std::string reply;
  (void)reader.read_line_with_deadline(app::SteadyClock::now() + 5s, reply);
  return reply;
}

// The server answers authentication itself and queues the other requests; the thread below answers
// those the way the editor's frame loop would.
TEST(ControlServer, AuthenticatesThenQueuesToTheFrameLoop) {
  const std::string token(64, 'b');
  const std::uint16_t port = free_port();
  auto [sender, receiver] = engine::make_channel<app::PendingControlRequest>();
  // The thread polls the channel, so the callback passed here has nothing to do.
  ASSERT_TRUE(app::start_control_server(port, token, std::move(sender), [] {}));
  std::atomic<bool> stop{false};
  // The named capture gives the lambda a plain reference to the structured binding, which some
  // compilers don't capture through the default.
  std::thread frame_loop([&, &requests = receiver] {
    while (!stop) {
      std::optional<app::PendingControlRequest> request;
      if (requests.try_receive(request) == engine::ReceiveStatus::Message)
        app::answer_control_request(*request, [](const std::string &method,
                                                 const nlohmann::json &params) {
          // Echoes the method and parameters, so each reply shows what reached the frame loop.
          return nlohmann::json{{"ok", true}, {"result", {{"method", method}, {"params", params}}}};
        });
      std::this_thread::sleep_for(2ms);
    }
  });
  auto socket = app::connect_loopback(port, 2000ms);
  ASSERT_TRUE(socket);
  app::SocketReader reader(socket->fd());
  // The token is compared without case. The result is "authenticated" and not an echo, which shows
  // that this request never reached the frame loop.
  EXPECT_EQ(control_exchange(*socket, reader,
                             R"({"id":1,"method":"auth","params":{"token":")" +
                                 std::string(64, 'B') + "\"}}"),
            "{\"id\":1,\"ok\":true,\"result\":\"authenticated\"}\n");
  // Authenticating twice is an error, but the connection stays open and authenticated, as the next
  // exchanges show.
  EXPECT_EQ(control_exchange(*socket, reader, R"({"id":1,"method":"auth","params":{}})"),
            "{\"error\":\"already authenticated\",\"id\":1,\"ok\":false}\n");
  // Sends a blank line and then an empty object. A reply to the blank line would be read here
  // first and fail the match. Missing fields become a null id, an empty method and an empty
  // object.
  EXPECT_EQ(control_exchange(*socket, reader, "\n{}"),
            "{\"id\":null,\"ok\":true,\"result\":{\"method\":\"\",\"params\":{}}}\n")
      << "a blank line gets no reply";
  // The id comes back unchanged even as an array, and the parameters are passed on without a check
  // of their type.
  EXPECT_EQ(control_exchange(*socket, reader, R"({"id":[1],"method":"m","params":3})"),
            "{\"id\":[1],\"ok\":true,\"result\":{\"method\":\"m\",\"params\":3}}\n");
  EXPECT_TRUE(control_exchange(*socket, reader, "{oops").starts_with("{\"error\":\"bad JSON: "));
  // Authentication belongs to a connection, not to the server: this second one is refused while
  // the first is still authenticated.
  auto stranger = app::connect_loopback(port, 2000ms);
  app::SocketReader stranger_reader(stranger->fd());
  EXPECT_EQ(control_exchange(*stranger, stranger_reader, R"({"id":2,"method":"session.list"})"),
            "{\"error\":\"authentication required\",\"id\":2,\"ok\":false}\n");
  // The thread uses the receiver and the flag by reference, so it has to end before they go out of
  // scope.
  stop = true;
  frame_loop.join();
}

TEST(ControlServer, DispatchStateDecidesTheTimeoutText) {
  std::atomic<app::DispatchState> queued{app::DispatchState::Queued};
  // The call does more than build a text: it moves a queued request to Abandoned, so the frame
  // loop won't run it after the client has been told it didn't run.
  EXPECT_TRUE(app::timeout_reply_text(queued).starts_with("timeout: not run — the request was "
                                                          "still queued when its 60s deadline"));
  EXPECT_EQ(queued.load(), app::DispatchState::Abandoned);
  // Once dispatched, the request may have taken effect, so the text reports a missing reply and
  // doesn't claim that nothing ran.
  std::atomic<app::DispatchState> running{app::DispatchState::Dispatched};
  EXPECT_TRUE(app::timeout_reply_text(running).starts_with("timeout: no reply in 60s"));
  auto [reply_sender, reply_receiver] = engine::make_channel<nlohmann::json>();
  // The deadline is still 60 seconds away, so the Abandoned state alone must keep the handler from
  // running.
  app::PendingControlRequest abandoned{
      "m",
      {},
      app::SteadyClock::now() + 60s,
      std::make_shared<engine::Sender<nlohmann::json>>(std::move(reply_sender)),
      std::make_shared<std::atomic<app::DispatchState>>(app::DispatchState::Abandoned)};
  bool ran = false;
  app::answer_control_request(abandoned, [&](const std::string &, const nlohmann::json &) {
    ran = true;
    return nlohmann::json();
  });
  std::optional<nlohmann::json> answer;
  // The answer is sent within the call above on this same thread, so a receive that doesn't wait
  // must find it.
  ASSERT_EQ(reply_receiver.try_receive(answer), engine::ReceiveStatus::Message);
  EXPECT_FALSE(ran);
  EXPECT_EQ((*answer)["error"], app::not_run_text());
}

} // namespace

namespace {

// Sixteen connections fill the server. Both replies checked here come from the server itself, so
// no thread reads the receiver.
TEST(ControlServer, SeventeenthConnectionIsTurnedAway) {
  const std::uint16_t port = free_port();
  auto [sender, receiver] = engine::make_channel<app::PendingControlRequest>();
  ASSERT_TRUE(app::start_control_server(port, std::string(64, 'c'), std::move(sender), [] {}));
  // Keeps the sockets open; a socket that went out of scope would give its place back.
  std::vector<app::Socket> held;
  for (int i = 0; i < 16; ++i) {
    auto socket = app::connect_loopback(port, 2000ms);
    ASSERT_TRUE(socket);
    held.push_back(std::move(*socket));
  }
  // A connect can succeed before the server has accepted and counted the connection, so it gets
  // time to count all sixteen.
  std::this_thread::sleep_for(200ms);
  auto extra = app::connect_loopback(port, 2000ms);
  ASSERT_TRUE(extra);
  app::SocketReader reader(extra->fd());
  std::string line;
  // Nothing is sent first: the refusal arrives unasked, and its id is null because there is no
  // request to refer to.
  ASSERT_TRUE(reader.read_line_with_deadline(app::SteadyClock::now() + 5s, line));
  EXPECT_EQ(line, "{\"error\":\"connection limit reached\",\"id\":null,\"ok\":false}\n");
  held.front().close();
  // The server needs a moment to notice the closed connection before it frees the place.
  std::this_thread::sleep_for(300ms);
  auto next = app::connect_loopback(port, 2000ms);
  ASSERT_TRUE(next);
  app::SocketReader next_reader(next->fd());
  // A demand for authentication is the sign of a served connection here; a full server would have
  // sent its limit error.
  EXPECT_EQ(control_exchange(*next, next_reader, R"({"id":3,"method":"x"})"),
            "{\"error\":\"authentication required\",\"id\":3,\"ok\":false}\n")
      << "a freed slot serves the next connection";
}

} // namespace
