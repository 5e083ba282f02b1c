/*
 * Connects the window's display profile readings with the engine, the notices and the system
 * information. poll_monitor refreshes app.monitor, and the other functions resolve the profile in
 * use from those readings and the colour settings' monitor mode at the time they are called.
 */
#include "monitor_report.hpp"

#include "display_profile_reader.hpp"

#include "editor_ui/monitor_status.hpp"

#include <SDL.h>

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {

ui::DisplayProfileInfo main_display_info(const EditorApp &app) {
  return ui::resolve_display_profile(app.monitor.display_profiles, app.monitor.main_display,
                                     app.engine.color_settings.monitor_profile);
}

} // namespace

nlohmann::json window_monitor_status(const EditorApp &app) {
  const std::string &mode = app.engine.color_settings.monitor_profile;
  // An empty mode counts as "auto"; another value names a profile, and the result is JSON null.
  if (!mode.empty() && mode != "auto")
    return nullptr;
  return ui::display_status_json(main_display_info(app), app.monitor.display_profiles);
}

bool hand_over_monitor_status(EditorApp &app) {
  nlohmann::json status = window_monitor_status(app);
  // Comparing first means the engine's value is replaced only on a real change, although this runs
  // each frame.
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
  // Iterates by reference because the address of each reading is stored; a copy would leave the
  // pointer dangling.
  for (const ui::DisplayReading &reading : profiles.displays)
    source.per_display.push_back(
        {&reading, ui::resolve_display_profile(profiles, reading.id,
                                               app.engine.color_settings.monitor_profile)});
}

void install_monitor_notices(EditorApp &app) {
  EditorApp *target = &app;
  // The mode is read when the callback runs, so a later change of the settings counts. The
  // callbacks hold a plain pointer to the app.
  app.monitor.monitor_mode = [target] { return target->engine.color_settings.monitor_profile; };
  app.monitor.post_notice = [target](std::string title, std::string text) {
    push_app_notice(*target, std::move(title), {std::move(text)}, false);
  };
}

void poll_monitor(EditorApp &app, ui::WindowControls &window) {
  // The frame draws with the main window's context current, so that is the window to place; SDL
  // gives it and its display in the display list's coordinates already.
  const WindowPlacement placement = sdl_window_placement(SDL_GL_GetCurrentWindow());
  ui::MonitorFrame frame;
  frame.window_rect = placement.window;
  frame.monitor_size = placement.display;
  frame.focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow);
  frame.now = ImGui::GetTime();
  ui::poll_display_profiles(app.monitor, frame, window);
}

} // namespace app
