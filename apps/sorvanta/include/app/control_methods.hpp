#pragma once
// The editor's side of the control protocol: one request (method and params) answered on the
// main thread with the window's state. Every answer is {"ok": true, "result": value} or
// {"ok": false, "error": text}, without "id" (the connection adds it). A command that started a
// background job is answered when the job ends, unless the request's "wait" is false.
//
// Methods whose window pieces this editor does not have yet (window inspection, simulated
// input, screenshots, dialogs, the menu listing, the context menu, window settings) answer
// "unknown method `{}`", as every name outside the protocol does.

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace app {

struct EditorApp;

struct ControlReply {
  doc::JsonValue reply;
};
// The command started this job and the client waits for its end.
struct AwaitJob {
  std::uint64_t job = 0;
};
using ControlOutcome = std::variant<ControlReply, AwaitJob>;

nlohmann::json control_ok(nlohmann::json result);
nlohmann::json control_error(std::string_view message);

[[nodiscard]] ControlOutcome handle_control_request(EditorApp &app, const std::string &method,
                                                    const nlohmann::json &params);

} // namespace app
