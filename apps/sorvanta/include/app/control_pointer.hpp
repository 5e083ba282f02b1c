#pragma once
// "ui.pointer": a scripted pen or mouse gesture on the canvas, in document coordinates, played
// inside the request through the routes real pointer input takes, and answered with
// {"status": the status-bar message after the gesture}.
//
// Parameters: "events" (array, required) of {"kind": "down" | "move" (default) | "up", "x",
// "y" (finite numbers, default 0), "pressure" (0..1, default 1), "tiltX", "tiltY" (-90..90)
// and "rotation" (0..360), all optional}; "tool" (a tool name); "button" ("left" (default),
// "right", "secondary", "middle"); the modifier booleans "shift", "alt", "command", "ctrl" and
// "space", at the top or in a "modifiers" object. Every parameter is checked before any event
// plays; the first problem is the answer.
//
// Routes this window has: an open Color Picker on top of the dialog stack takes every event
// but a release as a sample of the composite colour under the point (documents in RGB), and
// events carrying tilt or rotation are pen samples. The window has no canvas tools, context
// menus or eyedroppers yet, so events no route takes are skipped, as a route skips the events
// it ignores. After the last event the pen input ends.

#include "app/control_methods.hpp"
#include "app/control_params.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct EditorApp;

enum class PointerPhase : std::uint32_t { Down = 0, Move = 1, Up = 2 };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Move;
  float pressure = 1;  // as played: a release keeps the pressure of the event before it
  double x = 0, y = 0; // the position handed to the tool
  double sample_x = 0; // the unchanged position, for sampling and menus
  double sample_y = 0;
  float requested_pressure = 1;
  std::optional<float> tilt_x, tilt_y, rotation;
};

struct PointerRequest {
  std::vector<PointerEvent> events;
  std::optional<std::string_view> tool; // the tool's id, "tools.select." and its name
  std::string button = "left";
  doc::JsonValue modifiers; // the object that holds the modifier booleans
};

// The tool whose name matches once spaces, '-' and '_' are removed and letters lower-cased:
// the id's name ("rectMarquee"), or the label with or without its " Tool" ("Brush Tool").
[[nodiscard]] std::optional<std::string_view> tool_from_name(std::string_view name);

[[nodiscard]] ParamResult<PointerRequest> parse_pointer_request(const nlohmann::json &params);

[[nodiscard]] ControlOutcome control_pointer(EditorApp &app, const nlohmann::json &params);

} // namespace app
