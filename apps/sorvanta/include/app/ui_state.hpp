#pragma once
// The saved window state: "ui.json" in the settings folder, the window's state store. It maps
// key texts to value texts, each holding one JSON value: "window" (the window's geometry:
// "outer_position_pixels" [x, y] or null, "inner_size" [w, h], "fullscreen") and "memory" (the
// GUI's own settings: "settings", Dear ImGui's settings text, and "options" with "zoom_factor",
// ImGui's global font scale); other subsystems keep entries beside them.
// At start a state that could upset the window (nesting deeper than 64 levels, a float that is
// not finite or beyond 1,000,000, a zoom factor outside 0.1 to 10) is deleted; a file that
// cannot even be read as such a map is kept.

#include <filesystem>
#include <optional>
#include <string>

namespace app {

inline constexpr const char *kUiStateName = "ui.json";

// The first fault of the state's text, as "{key}: {why}"; none when it is harmless or unreadable.
[[nodiscard]] std::optional<std::string> saved_state_fault(const std::string &text);
// Deletes the file when it has a fault (logged under sorvanta::ui_state).
void check_saved_window_state(const std::filesystem::path &path);
// False when the file records an outer window position.
[[nodiscard]] bool window_opens_centred(const std::filesystem::path &path);

struct WindowGeometry {
  std::optional<std::pair<int, int>> position;
  std::optional<std::pair<int, int>> size;
  std::optional<std::pair<double, double>> min_size;
  bool fullscreen = false;
};

// The size grown to the minimum, the position moved by half the growth, never full screen.
[[nodiscard]] WindowGeometry adjust_window_geometry(WindowGeometry geometry);
// The geometry the file records (absent parts stay absent).
[[nodiscard]] WindowGeometry saved_window_geometry(const std::filesystem::path &path);
// Writes the window entry, keeping every other entry of the file; an unchanged entry is not
// written again, and a file that does not read as the state's map is first kept beside it as
// "ui.json.unreadable".
void save_window_geometry(const std::filesystem::path &path, const WindowGeometry &geometry);

// Gives the current ImGui context the settings recorded under "memory"; call it before the
// context's first frame. A missing or broken entry leaves the context's defaults.
void load_toolkit_memory(const std::filesystem::path &path);
// Writes the current ImGui context's settings under "memory", like the window entry.
void save_toolkit_memory(const std::filesystem::path &path);

} // namespace app
