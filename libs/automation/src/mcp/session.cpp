/*
 * Runs one JSON-RPC conversation, taking a line at a time and writing replies through a callback.
 * receive() sorts each line into notification, request, client answer or invalid message; most
 * requests then run on their own detached thread, so replies can leave in a different order from
 * the requests. One mutex guards the initialize parameters, the cancel flags and the busy count.
 * The callback is invoked without that mutex, from the receiving thread and the request threads,
 * so it must cope with concurrent calls.
 */
#include "automation/mcp_transport.hpp"

#include "automation/reply_encoding.hpp"
#include "codecs/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxRunningRequests = 16;

Json error_message(const Json &id, const JsonRpcError &error) {
  Json body{{"code", error.code}, {"message", error.message}};
  if (error.data)
    body["data"] = *error.data;
  return Json{{"error", std::move(body)}, {"id", id}, {"jsonrpc", "2.0"}};
}

Json result_message(const Json &id, Json result) {
  return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

bool valid_id(const Json &id) { return id.is_string() || id.is_number_integer(); }

std::string line_of(const Json &message) {
  // Compact output keeps a message on one line, as newlines inside strings are escaped. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

struct McpSession::State {
  McpServer server;
  Write write;

  mutable std::mutex lock;
  std::condition_variable changed;
  // Each request holds its own pointer to this const value, so a later initialize replaces it
  // without disturbing running requests.
  std::shared_ptr<const Json> initialize_params;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running; // by the id's JSON text
  std::size_t busy = 0; // requests running on their threads

  void send(const Json &message) { write(line_of(message)); }

  void answer(const Json &id, RpcResult outcome) {
    send(outcome ? result_message(id, std::move(*outcome)) : error_message(id, outcome.error()));
  }

  void notification(const Json &message) {
    if (message.value("method", "") != "notifications/cancelled")
      return;
    const Json params = message.value("params", Json::object());
    const auto id = params.find("requestId");
    if (id == params.end())
      return;
    std::lock_guard guard(lock);
    if (const auto found = running.find(id->dump()); found != running.end())
      found->second->store(true);
  }

  void start(Json id, std::string method, Json params) {
    std::unique_lock guard(lock);
    // Blocks the receiving thread while 16 requests are running, so no further line is taken in
    // until one finishes.
    changed.wait(guard, [&] { return busy < kMaxRunningRequests; });
    ++busy;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    running[id.dump()] = cancelled;
    RequestContext context{initialize_params, cancelled, [this](const Json &note) { send(note); }};
    std::thread([this, id = std::move(id), method = std::move(method), params = std::move(params),
                 context = std::move(context)] {
      RpcResult outcome = handle_request(server, method, params, context);
      {
        // Once the entry is gone no notification can set the flag any more, which makes the
        // cancellation test below final. A cancelled request gets no reply.
        std::lock_guard done(lock);
        running.erase(id.dump());
      }
      if (!context.is_cancelled())
        answer(id, std::move(outcome));
      // The last touch of the state: drain() may destroy it once this lock is released.
      std::lock_guard done(lock);
      --busy;
      changed.notify_all();
    }).detach();
  }

  void request(const Json &message) {
    const Json &id = message["id"];
    const std::string method = message["method"].get<std::string>();
    const Json params = message.value("params", Json::object());
    // Runs on the receiving thread, so the parameters are stored before the next line can start a
    // request that needs them.
    if (method == "initialize") {
      auto answer_value = handle_request(server, method, params, RequestContext{});
      {
        std::lock_guard guard(lock);
        initialize_params = std::make_shared<const Json>(params);
      }
      answer(id, std::move(answer_value));
      return;
    }
    // Before initialize, ping is answered directly with an empty object; afterwards it takes the
    // normal path through start().
    if (method == "ping" && !initialized()) {
      answer(id, Json::object());
      return;
    }
    start(id, method, params);
  }

  bool initialized() const {
    std::lock_guard guard(lock);
    return initialize_params != nullptr;
  }
};

McpSession::McpSession(McpServer server, Write write) : state_(std::make_unique<State>()) {
  state_->server = std::move(server);
  state_->write = std::move(write);
}

// Request threads are detached and use the state by raw pointer, so it must outlive them; waiting
// for busy to reach 0 ensures that.
McpSession::~McpSession() { drain(); }

void McpSession::receive(std::string_view line) {
  // Text that cannot be parsed becomes null, fails the tests below and ends as an invalid request
  // with a null id.
  const Json message = codecs::parse_bounded_json(line).value_or(Json());
  const bool object = message.is_object();
  const auto method = object ? message.find("method") : message.end();
  const bool has_method = object && method != message.end() && method->is_string();
  const bool jsonrpc = object && message.value("jsonrpc", Json()) == "2.0";
  if (jsonrpc && has_method && !message.contains("id"))
    return state_->notification(message);
  // Reading message["id"] is sound here because the branch above has already returned for a method
  // without an id.
  if (jsonrpc && has_method && valid_id(message["id"]))
    return state_->request(message);
  if (jsonrpc && !has_method && message.contains("id") &&
      (message.contains("result") || message.contains("error")))
    return; // an answer to a request of ours; the server sends none
  const Json id =
      object && message.contains("id") && valid_id(message["id"]) ? message["id"] : Json();
  state_->send(error_message(id, JsonRpcError{kInvalidRequest, "invalid request", {}}));
}

void McpSession::drain() {
  std::unique_lock guard(state_->lock);
  state_->changed.wait(guard, [&] { return state_->busy == 0; });
}

bool McpSession::initialized() const { return state_->initialized(); }

} // namespace automation
