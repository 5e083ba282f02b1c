#pragma once
// "ui.screenshot": the request asks for a capture and is answered a few frames later, when the
// window's picture arrives. The capture is asked of the window no sooner than the third logic
// pass after the request and no sooner than 60 ms after it, so that what the request itself
// caused (the focus change, a dialog a previous request opened) is drawn first. The reply is the
// PNG inline as base64, or written through the automation write rules to the request's path.

#include "app/control_methods.hpp"
#include "app/control_window_state.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace app {

struct EditorApp;

// Milliseconds on the clock the screenshot timers run by.
[[nodiscard]] double control_clock_ms();

// The request side: reads "path" and "focus", brings the window forward unless "focus" is false,
// and takes the window's next id as the serial.
[[nodiscard]] ControlOutcome request_screenshot(EditorApp &app, const nlohmann::json &params);
// The frame loop's side of a ScreenshotPending outcome.
void park_screenshot(EditorApp &app, ScreenshotPending pending, ReplySender reply, double now_ms);
// Once per logic pass: answers the requests whose images arrived, then asks the window for the
// captures whose timers are due.
void service_screenshot_requests(EditorApp &app, double now_ms);

// The complete reply for one captured image.
[[nodiscard]] nlohmann::json screenshot_reply(const EditorApp &app, const CapturedImage &image,
                                              const std::optional<std::string> &path);

} // namespace app
