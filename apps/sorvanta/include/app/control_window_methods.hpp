#pragma once
// The control methods that act on the editor window rather than on a document: inspection,
// screenshots, simulated input and the canvas pointer replay, the main window ("ui.focus",
// "ui.resize"), secondary windows, the menu listing, the pending dialogs and the canvas context
// menu. Every method checks its parameters before it changes anything. This window has no
// secondary windows, shell dialog, unsaved-changes prompt or canvas context menu, so the
// methods that address them answer that none is open; "ui.gpu.simulateLoss" loses the GPU
// canvas when there is one.

#include "app/control_methods.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace app {

struct EditorApp;

// The outcome of a window method; none for a method name that is not one of them.
[[nodiscard]] std::optional<ControlOutcome>
handle_window_method(EditorApp &app, const std::string &method, const nlohmann::json &params);

} // namespace app
