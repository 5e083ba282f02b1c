#pragma once
// The control method "app.save": the active document encoded on the main thread and written
// beneath the automation write root, to the given path or back to the document's own layered
// file.

#include "app/command_entry.hpp"

#include <optional>
#include <string>

namespace app {

struct EditorApp;

// {"path", "warnings"} or the error text.
[[nodiscard]] CommandResult save_for_control(EditorApp &app, std::optional<std::string> path);

} // namespace app
