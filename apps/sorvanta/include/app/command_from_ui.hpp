#pragma once
// Running a command id on behalf of a menu or another widget of the window: the window's own
// menu ids are answered here ("window.document." followed by a 0-based index activates that
// document and answers null; an index past the open documents answers "no document {}"), and
// every other id goes to the window's command entry.

#include "app/command_entry.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace app {

struct EditorApp;

[[nodiscard]] CommandResult run_command_from_ui(EditorApp &app, std::string_view id,
                                                nlohmann::json params);

} // namespace app
