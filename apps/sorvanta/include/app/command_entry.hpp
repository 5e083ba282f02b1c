#pragma once
// The window's one road to the engine's command catalogue: every command the window runs for
// its menus, dialogs and control requests goes through run_command, which runs it in the
// engine (in the background where the engine allows it and the window lets jobs run), and
// keeps the window in step: the last command and its duration and the status bar's message.
// A command that input injected through the control protocol triggered is first checked as a
// control request's would be (command_automation.hpp).

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace app {

struct EditorApp;

// The command's JSON result, or the error text the status bar shows. A command that left a
// background job running answers {"job": id, "pending": true}.
using CommandResult = std::expected<nlohmann::json, std::string>;

[[nodiscard]] CommandResult run_command(EditorApp &app, std::string_view id, nlohmann::json params);
// One command in the engine; a started job becomes the pending result, or is waited for when
// the window runs jobs inline.
[[nodiscard]] CommandResult engine_run(EditorApp &app, std::string_view id, nlohmann::json params);

} // namespace app
