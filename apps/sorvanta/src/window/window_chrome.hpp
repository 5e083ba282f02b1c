#pragma once
// The chrome's share of the editor window: what it installs on the window's ImGui context once
// (the text-field menu plug-in, the interface fonts and their two plug-ins) and what it draws
// each frame around the editor's own contents (the title bar first, the text-field menu last).
// The interface settings the chrome reads are taken from the engine's preferences once per
// revision.

#include "app/editor_app.hpp"

#include "editor_ui/title_bar.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace ui {
class WindowControls;
}

namespace app {

// The interface preferences the chrome follows, with the preference record's defaults.
struct InterfaceSettings {
  bool system_title_bar = false;   // interface.systemTitleBar
  bool show_file_name = true;      // interface.showFileNameInTitle
  std::uint8_t font_size_step = 1; // interface.uiFontSize: tiny 0, small 1, medium 2, large 3
  int appearance_mode = 1;         // interface.appearanceMode: auto 0, dark 1, light 2
  int theme = 1;                   // interface.theme as a theme id (proMedium)
  std::vector<std::string> favourite_themes;
  std::string language = "auto";     // interface.language; a missing or non-text value is "auto"
  std::string ruler_unit = "pixels"; // unitsAndRulers.rulers, for the status readouts
  bool traditional_points = false;   // unitsAndRulers.pointSize "traditional": 72.27 per inch
};

// Reads the settings out of a preferences tree ("prefs.get"'s shape); missing or mistyped
// values keep their defaults.
[[nodiscard]] InterfaceSettings interface_settings(const nlohmann::json &tree);

struct ChromeState {
  ui::WindowControls *window = nullptr;
  void *brand_texture = nullptr; // the app icon as a texture, none when it could not be made
  InterfaceSettings settings;
  std::uint64_t settings_revision = std::numeric_limits<std::uint64_t>::max();
  std::optional<int> applied_theme;
};

// Once, when the window's context is set up (the context is current).
void install_window_chrome(ImGuiContext *context, ui::WindowControls &window);

// Per frame, before the toolkit's frame begins and before any text is built: follows the
// settings (font size, theme, interface language). True when the interface fonts were rebuilt
// for a new language (the renderer then uploads the new font texture).
bool sync_chrome_settings(EditorApp &app, ChromeState &chrome);

// The title bar's input for this frame.
[[nodiscard]] ui::TitleBarInput title_bar_input(EditorApp &app, const ChromeState &chrome);

// Draws the title bar, unless it is hidden or the screen mode is "fullScreen", and answers the
// height it takes from the top of the window.
float draw_title_bar(EditorApp &app, ChromeState &chrome);

// Runs a command on behalf of a chrome widget: "file.exit" closes the window as its close
// request does; every other command goes the way of a menu's (run_command_from_ui), a refusal
// shown as the status message.
void run_chrome_command(EditorApp &app, std::string_view command, std::string_view params);

} // namespace app
