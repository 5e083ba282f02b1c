/*
 * Accepts loopback connections and carries JSON requests, one per line, into the control channel.
 * The listener gives each connection a detached thread, which authenticates first and then handles
 * one request at a time: parse, queue, wake the consumer, wait, reply. The consumer claims a
 * request before running it, as answer_control_request does. Both sides share an atomic dispatch
 * state, so a request that timed out in the queue is not run later, and the time-out text can say
 * whether the command may have started.
 */
#include "app/control_server.hpp"

#include "app/loopback.hpp"
#include "automation/control_protocol.hpp"
#include "automation/reply_encoding.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <thread>

namespace app {

using Json = nlohmann::json;

namespace {

constexpr std::chrono::milliseconds kSocketTimeout{30000};
constexpr std::chrono::seconds kAuthTimeout{10};

// The connections being served: a connection holds one slot from its acceptance until its
// thread ends, also when the thread unwinds.
struct ConnectionSlots {
  std::atomic<std::uint64_t> active{0};
  std::uint64_t limit = 16;

  // False when every slot is taken.
  bool take() {
    // A failed exchange reloads `current`, so the limit is tested against the fresh count on each
    // try; at 16 the loop ends and no slot is taken.
    std::uint64_t current = active.load();
    while (current < limit)
      if (active.compare_exchange_weak(current, current + 1))
        return true;
    return false;
  }
};

// Gives back a slot that take() has already granted. The destructor subtracts unconditionally, so
// building one without a successful take() would wrap a count of 0.
struct HeldSlot {
  ConnectionSlots &slots;
  ~HeldSlot() { slots.active.fetch_sub(1); }
};

// Reads the next line: before authentication within the deadline, after it with the socket's
// own 30 s receive time-out.
std::optional<std::string> next_line(SocketReader &reader, bool authenticated,
                                     SteadyClock::time_point auth_deadline, int fd,
                                     bool &too_long) {
  std::string line;
  // The authentication deadline is fixed once per connection, so blank lines do not extend it;
  // after authentication each line gets a fresh 30 s.
  const auto deadline = authenticated ? SteadyClock::now() + kSocketTimeout : auth_deadline;
  const auto read = reader.read_line_with_deadline(deadline, line);
  if (authenticated)
    (void)set_receive_timeout(fd, kSocketTimeout);
  if (!read || *read == LineRead::Eof)
    return std::nullopt;
  // An oversized line still yields a value, so the caller can send an error before closing; end of
  // input or a read error yields nothing and closes silently.
  too_long = *read == LineRead::TooLong;
  return line;
}

// Queues one request and blocks the connection thread until an answer or the deadline. When the
// channel refuses the request, `closed` is set and the returned null must not be sent.
Json wait_for_answer(const std::string &method, Json params, const Json &id, ControlSender &sender,
                     const std::function<void()> &wake, bool &closed) {
  auto [reply_sender, reply_receiver] = engine::make_channel<Json>();
  // Shared because either side can finish first: after a time-out this function returns while the
  // consumer may still hold the request.
  auto dispatch = std::make_shared<std::atomic<DispatchState>>(DispatchState::Queued);
  PendingControlRequest request{method, std::move(params), SteadyClock::now() + kControlDeadline,
                                std::make_shared<engine::Sender<Json>>(std::move(reply_sender)),
                                dispatch};
  // Copied before the request is moved away, so the waiter and the claim check measure against the
  // same instant.
  const auto deadline = request.deadline;
  if (!sender.send(std::move(request))) {
    closed = true;
    return nullptr;
  }
  if (wake)
    wake();
  std::optional<Json> answer;
  if (reply_receiver.receive_until(answer, deadline) == engine::ReceiveStatus::Message) {
    // The id is attached here, so the code that runs a command never has to handle it.
    if (answer->is_object())
      (*answer)["id"] = id;
    return std::move(*answer);
  }
  // Building this text also withdraws the request if it is still queued.
  return automation::error_reply(id, timeout_reply_text(*dispatch));
}

void control_connection(Socket socket, const std::string &token, ControlSender &sender,
                        const std::function<void()> &wake) {
  const int fd = socket.fd();
  if (!set_receive_timeout(fd, kSocketTimeout) || !set_send_timeout(fd, kSocketTimeout))
    return;
  SocketReader reader(fd);
  const auto auth_deadline = SteadyClock::now() + kAuthTimeout;
  bool authenticated = false;
  for (;;) {
    bool too_long = false;
    const auto line = next_line(reader, authenticated, auth_deadline, fd, too_long);
    if (!line)
      return;
    if (too_long) {
      (void)send_all(fd, automation::reply_line(automation::error_reply(
                             nullptr, fmt::format("request exceeds {} bytes", kLineLimit))));
      return;
    }
    if (automation::is_blank_line(*line))
      continue;
    std::string reply;
    if (!authenticated) {
      // The outcome's reply goes out for a failed attempt too, before the connection closes.
      auto outcome = automation::check_auth(*line, token);
      if (!send_all(fd, outcome.reply) || !outcome.authenticated)
        return;
      authenticated = true;
      continue;
    }
    if (auto repeated = automation::reject_repeated_auth(*line)) {
      reply = std::move(*repeated);
    } else if (auto request = automation::parse_request(*line); !request) {
      reply = automation::reply_line(
          automation::error_reply(nullptr, fmt::format("bad JSON: {}", request.error())));
    } else {
      // Malformed shapes are mapped to defaults here: `{"method":"ui.focus"}` gets a null id and
      // empty params, while a bare `5` is queued with an empty method name.
      const Json id = request->is_object() && request->contains("id") ? (*request)["id"] : Json();
      const Json method = request->is_object() ? request->value("method", Json()) : Json();
      Json params = request->is_object() && request->contains("params") ? (*request)["params"]
                                                                        : Json::object();
      bool closed = false;
      Json answer = wait_for_answer(method.is_string() ? method.get<std::string>() : "",
                                    std::move(params), id, sender, wake, closed);
      if (closed)
        return;
      reply = automation::reply_line(answer);
    }
    if (!send_all(fd, reply))
      return;
  }
}

void refuse(Socket socket) {
  (void)set_receive_timeout(socket.fd(), kSocketTimeout);
  (void)set_send_timeout(socket.fd(), kSocketTimeout);
  (void)send_all(socket.fd(),
                 "{\"error\":\"connection limit reached\",\"id\":null,\"ok\":false}\n");
}

void control_listener(Socket listener, std::string token, std::shared_ptr<ControlSender> sender,
                      std::function<void()> wake) {
  auto slots = std::make_shared<ConnectionSlots>();
  for (;;) {
    auto accepted = accept_connection(listener);
    if (!accepted)
      continue;
    // Taken on the listener thread before the connection thread exists, so connections whose
    // threads have not begun yet already count.
    if (!slots->take()) {
      refuse(std::move(*accepted));
      continue;
    }
    // A connection thread that cannot start ends the listener: the escaping error is logged by
    // the crash guard and the editor keeps running without further connections.
    std::thread([socket = std::move(*accepted), token, sender, wake, slots]() mutable {
      HeldSlot slot{*slots};
      control_connection(std::move(socket), token, *sender, wake);
    }).detach();
  }
}

} // namespace

std::string not_run_text() {
  return fmt::format("timeout: not run — the request was still queued when its {}s deadline "
                     "passed, so it was dropped before dispatch and is safe to re-send; the app "
                     "was not drawing frames (display asleep, window fully occluded, or a long "
                     "operation blocked the frame loop)",
                     kControlDeadline.count());
}

// Tries to move the state from Queued to Abandoned. Success means nobody had claimed the request,
// and a later claim will fail. On failure the exchange writes the actual state into `expected`,
// and Dispatched there means the command had begun.
std::string timeout_reply_text(std::atomic<DispatchState> &dispatch) {
  DispatchState expected = DispatchState::Queued;
  if (!dispatch.compare_exchange_strong(expected, DispatchState::Abandoned) &&
      expected == DispatchState::Dispatched)
    return fmt::format("timeout: no reply in {}s — the command may still be running and may "
                       "still apply, or the app was not drawing frames (display asleep, window "
                       "fully occluded, or a long operation blocked the frame loop)",
                       kControlDeadline.count());
  return not_run_text();
}

// Moves the state from Queued to Dispatched, the counterpart of the exchange in
// timeout_reply_text: only one of the two can win. A late or abandoned request is answered here,
// so on false the caller must neither run it nor reply.
bool claim_control_request(PendingControlRequest &request) {
  DispatchState expected = DispatchState::Queued;
  const bool in_time = SteadyClock::now() < request.deadline;
  if (!in_time || !request.dispatch->compare_exchange_strong(expected, DispatchState::Dispatched)) {
    (void)request.reply->send(Json{{"error", not_run_text()}, {"ok", false}});
    return false;
  }
  return true;
}

void answer_control_request(PendingControlRequest &request,
                            const std::function<Json(const std::string &, const Json &)> &run) {
  if (claim_control_request(request))
    (void)request.reply->send(run(request.method, request.params));
}

// Binds on the calling thread, so a failure comes back as false; afterwards the detached listener
// thread owns the socket, token and sender.
bool start_control_server(std::uint16_t port, std::string token, ControlSender sender,
                          std::function<void()> wake) {
  auto listener = listen_loopback_port(port);
  if (!listener) {
    fmt::print(stderr, "lumivandre: control server failed to bind 127.0.0.1:{}: {}\n", port,
               listener.error());
    return false;
  }
  // Read back from the socket so the message names the port really bound; the requested number is
  // the fallback.
  const auto bound = local_port(*listener);
  fmt::print(stderr, "lumivandre: control server listening on 127.0.0.1:{}\n",
             bound ? *bound : port);
  std::thread(control_listener, std::move(*listener), std::move(token),
              std::make_shared<ControlSender>(std::move(sender)), std::move(wake))
      .detach();
  return true;
}

} // namespace app
