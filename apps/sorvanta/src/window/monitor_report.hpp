#pragma once
// The window's monitor-profile readings as the rest of the editor sees them: polled once per
// frame, handed to the engine as its "monitorStatus" whenever they change, and summed up in the
// Color Settings dialog's note.

#include "app/editor_app.hpp"

#include "editor_ui/system_info.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace ui {
class WindowControls;
}

namespace app {

// The status the window reports for the main window's display; null while the colour settings
// name a monitor profile of their own, which the engine then describes itself.
[[nodiscard]] nlohmann::json window_monitor_status(const EditorApp &app);

// Sets the engine's monitor status when the window's differs from it; true when it did.
bool hand_over_monitor_status(EditorApp &app);

// The Color Settings dialog's note for the current readings and settings.
[[nodiscard]] std::string monitor_status_line(const EditorApp &app);

// The system information's monitor part: the readings, the main window's display and the
// profile in use overall and on each display. Points into `app`, so it lives for one frame.
void describe_monitors(const EditorApp &app, ui::SystemInfoSource &source);

// Lets each new reading tell the user about displays shown as sRGB, under the colour settings'
// monitor mode. `app` must outlive its monitor state's use.
void install_monitor_notices(EditorApp &app);

// Per frame, inside the toolkit's frame: notes focus and the main window's display and starts
// or collects re-reads.
void poll_monitor(EditorApp &app, ui::WindowControls &window);

} // namespace app
