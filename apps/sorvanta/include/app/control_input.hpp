#pragma once
// Simulated input over the control protocol: "ui.key" (one key press and release), "ui.type"
// (typed text), "ui.move" (the pointer to a window position) and "ui.click" (the pointer there,
// then one or more clicks). Each checks its parameters first, queues ordinary input events for
// the next frames and is answered with null once the frames have consumed them. Window
// positions are in points.
//
// Key names: the letters A to Z, the digits 0 to 9, F1 to F12, Enter, Escape, Tab, Backspace,
// Delete, Insert, Space, Home, End, PageUp, PageDown, ArrowLeft, ArrowRight, ArrowUp,
// ArrowDown, Minus, Equals, Comma, Period, Slash, Semicolon, Backslash, OpenBracket and
// CloseBracket, Quote, Backtick and Pause, spelled exactly so.

#include "app/control_methods.hpp"
#include "app/control_window_state.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace app {

struct EditorApp;

// The toolkit's key index for the name; none for a name outside the list above.
[[nodiscard]] std::optional<int> key_index(std::string_view name);

// ctrl or command sets both; shift and alt as given; a member that is not true is false.
[[nodiscard]] InputModifiers control_modifiers(const nlohmann::json &params);

[[nodiscard]] ControlOutcome control_key(EditorApp &app, const nlohmann::json &params);
[[nodiscard]] ControlOutcome control_type(EditorApp &app, const nlohmann::json &params);
[[nodiscard]] ControlOutcome control_move(EditorApp &app, const nlohmann::json &params);
[[nodiscard]] ControlOutcome control_click(EditorApp &app, const nlohmann::json &params);

} // namespace app
