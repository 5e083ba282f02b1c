#pragma once
// The editor's side of the control protocol: one request (method and params) answered on the
// main thread with the window's state. Every answer is {"ok": true, "result": value} or
// {"ok": false, "error": text}, without "id" (the connection adds it). A command that started a
// background job is answered when the job ends, unless the request's "wait" is false.
//
// The window's own methods (inspection, simulated input, pointer replay, screenshots, the menu
// listing, dialogs) are in control_window_methods.hpp. "ui.menu.invoke", and "engine.execute"
// of an id outside the catalogue, run the id as a menu would (command_from_ui.hpp). The window
// settings ("ui.set"), whose window pieces this editor does not have, answer "unknown method
// `{}`", as every name outside the protocol does.

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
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
// A window screenshot was asked for: answered when the captured image arrives.
struct ScreenshotPending {
  std::uint64_t serial = 0;
  std::optional<std::string> path;
};
// Simulated input was queued: answered with null once the frames have consumed it.
struct ReplyAfterFrame {};
using ControlOutcome = std::variant<ControlReply, AwaitJob, ScreenshotPending, ReplyAfterFrame>;

nlohmann::json control_ok(nlohmann::json result);
nlohmann::json control_error(std::string_view message);

[[nodiscard]] ControlOutcome handle_control_request(EditorApp &app, const std::string &method,
                                                    const nlohmann::json &params);

} // namespace app
