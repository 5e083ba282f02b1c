#pragma once
// The per-frame preference pass: once per frame, before anything is drawn, the window applies
// what the engine's preferences say (rulers, interface zoom, tooltips, animations, the recent
// files menu, the canvas checkerboard and gamut colours) and runs the steps that keep things
// saved or pick up background work, in one fixed order. Each step compares with the value it
// last applied and acts only on a difference, so a change made through "prefs.set" shows in the
// next frame and a frame without changes costs a few comparisons. Main thread only.
//
// The values are worked out by the pure functions below from the preferences tree as
// "prefs.get" reads it (sections and keys as stored, missing or mistyped values taking their
// defaults); the pass stores them in the editor state, where the window reads them.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct EditorApp;

// The checkerboard square size in pixels, the light and dark checker colours, the gamut-warning
// colour (each 0..1) and the gamut-warning opacity (0..1), in the order the canvas takes them.
struct CanvasDisplaySettings {
  float checker_size = 8;
  std::array<float, 3> light{1, 1, 1};
  std::array<float, 3> dark{0.8f, 0.8f, 0.8f};
  std::array<float, 3> gamut{128 / 255.0f, 128 / 255.0f, 128 / 255.0f};
  float gamut_opacity = 1;
  friend bool operator==(const CanvasDisplaySettings &, const CanvasDisplaySettings &) = default;
};

// How the toolkit animates: the animation time in seconds and the scroll animation (points per
// second, shortest and longest duration in seconds).
struct AnimationSettings {
  float animation_time = 0;
  float scroll_points_per_second = 0;
  float scroll_min_seconds = 0;
  float scroll_max_seconds = 0;
  friend bool operator==(const AnimationSettings &, const AnimationSettings &) = default;
};

// The values the pass reads, taken from the preferences once per change of their revision.
struct PreferenceReadings {
  bool show_rulers = false;
  std::string ui_scale = "auto";
  float tooltip_delay = 0.35f;
  AnimationSettings animation;
  std::vector<std::string> recent_files;
  CanvasDisplaySettings canvas_display;
};
[[nodiscard]] PreferenceReadings preference_readings(const nlohmann::json &tree);

// What the pass last applied; the window reads these.
struct PreferencePassState {
  std::uint64_t read_revision = std::numeric_limits<std::uint64_t>::max();
  PreferenceReadings readings;
  bool applied_show_rulers = true;
  bool rulers_visible = true; // "view.rulers" toggles it too
  float ui_zoom = 1;
  float tooltip_delay = 0.35f; // seconds; infinity: tooltips never open
  AnimationSettings animation;
  std::vector<std::string> recent_files_menu;
  std::optional<CanvasDisplaySettings> applied_canvas_display;
};

inline constexpr std::size_t kRecentFilesMenuCap = 100;
inline constexpr float kDefaultAnimationTime = 1.0f / 12.0f;

[[nodiscard]] CanvasDisplaySettings canvas_display_settings(const nlohmann::json &tree);
// 1 for "auto"; for a percentage p, (p / 100) / the display scale, so that p is the interface's
// absolute size in physical pixels per point. A display scale that is absent, not finite or
// not above 0 counts as 1; an unknown text counts as "auto".
[[nodiscard]] float ui_zoom_target(std::string_view ui_scale, std::optional<float> display_scale);
// 0.35 s when "showTooltips" is true in both "interface" and "tools", else infinity.
[[nodiscard]] float tooltip_delay(const nlohmann::json &tree);
[[nodiscard]] AnimationSettings animation_settings(bool enabled);
// The first min("recentFileCount", 100, entries) texts of "recentFiles".
[[nodiscard]] std::vector<std::string> recent_files_menu(const nlohmann::json &tree);

// Step 4: a change of "unitsAndRulers.showRulers" shows or hides the rulers; a later
// "view.rulers" toggle is not overridden while the preference stays.
void sync_rulers(PreferencePassState &state, bool show_rulers);
// Step 12: replaces the menu's list only when it differs; true when it did.
bool refresh_recent_files_menu(EditorApp &app);

// The pass, run by the frame loop's logic step each frame; `display_scale` is the toolkit's
// physical pixels per point for the window, when it reports one.
void autosave_preferences(EditorApp &app, double now_seconds, std::optional<float> display_scale);

} // namespace app
