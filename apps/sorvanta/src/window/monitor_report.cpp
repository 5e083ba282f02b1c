#include "monitor_report.hpp"

#include "editor_ui/monitor_status.hpp"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {

ui::DisplayProfileInfo main_display_info(const EditorApp &app) {
  return ui::resolve_display_info(app.monitor.display_profiles, app.monitor.main_display,
                                  app.engine.color_settings.monitor_profile);
}

} // namespace

nlohmann::json window_monitor_status(const EditorApp &app) {
  const std::string &mode = app.engine.color_settings.monitor_profile;
  if (!mode.empty() && mode != "auto")
    return nullptr;
  return ui::display_status_json(main_display_info(app), app.monitor.display_profiles);
}

bool hand_over_monitor_status(EditorApp &app) {
  nlohmann::json status = window_monitor_status(app);
  if (status == app.engine.monitor_status.json())
    return false;
  app.engine.monitor_status = doc::JsonValue(std::move(status));
  return true;
}

std::string monitor_status_line(const EditorApp &app) {
  return ui::monitor_profile_status_line(app.monitor.display_profiles, main_display_info(app));
}

void describe_monitors(const EditorApp &app, ui::SystemInfoSource &source) {
  const ui::DisplayProfiles &profiles = app.monitor.display_profiles;
  source.display_profiles = &profiles;
  source.main_display = app.monitor.main_display;
  source.overall = main_display_info(app);
  for (const ui::DisplayReading &reading : profiles.displays)
    source.per_display.push_back(
        {&reading, ui::resolve_display_info(profiles, reading.id,
                                            app.engine.color_settings.monitor_profile)});
}

void poll_monitor(EditorApp &app, ui::WindowControls &window) {
  // The toolkit reports neither the viewport's native scale nor its monitor, so the window's
  // display is not known here and the readings are never judged stale by position.
  ui::MonitorFrame frame;
  frame.focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow);
  frame.now = ImGui::GetTime();
  ui::poll_display_profiles(app.monitor, frame, window);
}

} // namespace app
