/*
 * Turns the preferences JSON into display values and applies them in a pass over the application
 * state. preference_readings gathers the values, with fallbacks for missing or mistyped keys, and
 * current_readings caches them until the engine's revision number changes. autosave_preferences
 * runs the recovery, preset, save and document autosave steps in a fixed order and copies changed
 * readings into PreferencePassState.
 */
#include "app/preference_pass.hpp"

#include "app/document_autosave.hpp"
#include "app/editor_app.hpp"
#include "app/preferences_save.hpp"
#include "app/preset_results.hpp"
#include "app/startup_recovery.hpp"
#include "editor_ui/color_picker_model.hpp"
#include "engine/preferences.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace app {

using Json = nlohmann::json;

namespace {

using Rgb = std::array<float, 3>;

// Returns the named object or one shared empty object, so callers can look up keys without a
// check. A found section is a reference into tree and lives no longer than it.
const Json &section(const Json &tree, const char *name) {
  static const Json empty = Json::object();
  if (!tree.is_object())
    return empty;
  const auto it = tree.find(name);
  return it != tree.end() && it->is_object() ? *it : empty;
}

bool flag(const Json &object, const char *key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The view points into the JSON string and must not outlive it.
std::string_view text(const Json &object, const char *key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string()
             ? std::string_view(it->get_ref<const std::string &>())
             : std::string_view();
}

// Maps 0 to 255 onto 0 to 1, so 51 becomes 0.2.
Rgb bytes(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

Rgb colour_or(std::string_view value, const Rgb &fallback) {
  const auto parsed = ui::parse_hex_color(value);
  return parsed ? Rgb{(*parsed)[0], (*parsed)[1], (*parsed)[2]} : fallback;
}

float checker_size(std::string_view grid_size) {
  if (grid_size == "none")
    return 0;
  if (grid_size == "small")
    return 4;
  if (grid_size == "large")
    return 16;
  // Covers a missing key and an unknown word as well.
  return 8;
}

struct CheckerColours {
  std::string_view name;
  Rgb light;
  Rgb dark;
};

std::pair<Rgb, Rgb> checker_colours(const Json &gamut) {
  static const CheckerColours table[] = {
      {"light", bytes(255, 255, 255), bytes(204, 204, 204)},
      {"medium", bytes(153, 153, 153), bytes(102, 102, 102)},
      {"dark", bytes(102, 102, 102), bytes(51, 51, 51)},
      {"red", bytes(255, 255, 255), bytes(255, 204, 204)},
      {"orange", bytes(255, 255, 255), bytes(255, 229, 204)},
      {"green", bytes(255, 255, 255), bytes(204, 255, 204)},
      {"blue", bytes(255, 255, 255), bytes(204, 229, 255)},
      {"purple", bytes(255, 255, 255), bytes(229, 204, 255)},
  };
  const std::string_view name = text(gamut, "gridColors");
  // Each custom colour falls back on its own, so an unreadable customDark does not cost a good
  // customLight.
  if (name == "custom")
    return {colour_or(text(gamut, "customLight"), bytes(255, 255, 255)),
            colour_or(text(gamut, "customDark"), bytes(204, 204, 204))};
  for (const auto &row : table)
    if (row.name == name)
      return {row.light, row.dark};
  // An unknown or missing name gets the first row, so "light" has to stay first in the table.
  return {table[0].light, table[0].dark};
}

float percent(const Json &object, const char *key, float fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}

void apply_canvas_display(EditorApp &app, const CanvasDisplaySettings &settings) {
  // Only a window that renders through the GPU canvas takes the record; it is handed over on a
  // change alone.
  if (!app.gpu_canvas || app.prefs_pass.applied_canvas_display == settings)
    return;
  app.prefs_pass.applied_canvas_display = settings;
}

} // namespace

CanvasDisplaySettings canvas_display_settings(const Json &tree) {
  const Json &gamut = section(tree, "transparencyAndGamut");
  CanvasDisplaySettings out;
  out.checker_size = checker_size(text(gamut, "gridSize"));
  std::tie(out.light, out.dark) = checker_colours(gamut);
  out.gamut = colour_or(text(gamut, "gamutWarningColor"), bytes(128, 128, 128));
  // The preference is a percentage: 50 gives 0.5, and a missing value gives 1.
  out.gamut_opacity = percent(gamut, "gamutWarningOpacity", 100) / 100.0f;
  return out;
}

float ui_zoom_target(std::string_view ui_scale, std::optional<float> display_scale) {
  unsigned percentage = 0;
  const auto [end, error] =
      std::from_chars(ui_scale.data(), ui_scale.data() + ui_scale.size(), percentage);
  // The whole text must be a number: "150%" stops before its end and gives 1, as do "auto" and
  // "0".
  if (ui_scale == "auto" || error != std::errc() || end != ui_scale.data() + ui_scale.size() ||
      percentage == 0)
    return 1;
  // A missing, zero, negative or non-finite scale counts as 1, which keeps the division below
  // meaningful.
  const float scale =
      display_scale && std::isfinite(*display_scale) && *display_scale > 0 ? *display_scale : 1;
  // Divides out the display's own scale: "150" on a display scaled by 2 gives 1.5 / 2 = 0.75.
  return (static_cast<float>(percentage) / 100.0f) / scale;
}

// Both sections must allow tooltips, and a missing key allows them. Infinity is a delay that never
// runs out; it also equals itself, so the change test in autosave_preferences does not fire again
// for it.
float tooltip_delay(const Json &tree) {
  const bool shown = flag(section(tree, "interface"), "showTooltips", true) &&
                     flag(section(tree, "tools"), "showTooltips", true);
  return shown ? 0.35f : std::numeric_limits<float>::infinity();
}

AnimationSettings animation_settings(bool enabled) {
  if (enabled)
    return {kDefaultAnimationTime, 1000, 0.1f, 0.3f};
  return {0, std::numeric_limits<float>::infinity(), 0, 0};
}

std::vector<std::string> recent_files_menu(const Json &tree) {
  const Json &files = section(tree, "fileHandling");
  const auto list = files.find("recentFiles");
  const auto count = files.find("recentFileCount");
  std::vector<std::string> out;
  if (list == files.end() || !list->is_array())
    return out;
  std::size_t limit = kRecentFilesMenuCap;
  // is_number_integer is true for unsigned numbers too, so the unsigned case goes first. A
  // negative count is raised to 0 before it becomes an unsigned size: -3 gives an empty list, not
  // a huge limit. A count of another type leaves the cap in force.
  if (count != files.end() && count->is_number_unsigned())
    limit = std::min<std::uint64_t>(limit, count->get<std::uint64_t>());
  else if (count != files.end() && count->is_number_integer())
    limit = std::min<std::int64_t>(limit, std::max<std::int64_t>(0, count->get<std::int64_t>()));
  for (const Json &entry : *list) {
    if (out.size() >= limit)
      break;
    // Entries that are not strings are skipped and do not use up the limit.
    if (entry.is_string())
      out.push_back(entry.get<std::string>());
  }
  return out;
}

// Copies the preference when the preference itself changes. If rulers_visible is set on its own in
// between, that setting lasts until then.
void sync_rulers(PreferencePassState &state, bool show_rulers) {
  if (show_rulers == state.applied_show_rulers)
    return;
  state.applied_show_rulers = show_rulers;
  state.rulers_visible = show_rulers;
}

PreferenceReadings preference_readings(const Json &tree) {
  const Json &interface = section(tree, "interface");
  PreferenceReadings out;
  out.show_rulers = flag(section(tree, "unitsAndRulers"), "showRulers", false);
  if (const std::string_view scale = text(interface, "uiScale"); !scale.empty())
    out.ui_scale = scale;
  out.tooltip_delay = tooltip_delay(tree);
  out.animation = animation_settings(flag(interface, "enableAnimations", true));
  out.recent_files = recent_files_menu(tree);
  out.canvas_display = canvas_display_settings(tree);
  return out;
}

namespace {

// Reads the preferences again only when they changed since the last frame.
const PreferenceReadings &current_readings(EditorApp &app) {
  // The returned reference leads to state.readings, which a later call may overwrite in place.
  PreferencePassState &state = app.prefs_pass;
  if (state.read_revision != app.engine.preferences_revision) {
    state.readings = preference_readings(engine::preferences_json(app.engine));
    state.read_revision = app.engine.preferences_revision;
  }
  return state.readings;
}

} // namespace

// Returns true when the stored list was replaced, and false when it already matched the
// preferences.
bool refresh_recent_files_menu(EditorApp &app) {
  const auto &wanted = current_readings(app).recent_files;
  if (wanted == app.prefs_pass.recent_files_menu)
    return false;
  app.prefs_pass.recent_files_menu = wanted;
  return true;
}

void autosave_preferences(EditorApp &app, double now_seconds, std::optional<float> display_scale) {
  PreferencePassState &state = app.prefs_pass;
  scan_recoverable_autosaves(app);
  start_recovery_job(app);
  sync_rulers(state, current_readings(app).show_rulers);
  // display_scale is not part of the cached readings, so the zoom is worked out on each pass.
  if (const float zoom = ui_zoom_target(current_readings(app).ui_scale, display_scale);
      zoom != state.ui_zoom)
    state.ui_zoom = zoom;
  take_loaded_presets(app);
  take_preset_store_messages(app);
  // A preset or recovery step may have changed the preferences: later steps read them again.
  if (const float delay = current_readings(app).tooltip_delay; delay != state.tooltip_delay)
    state.tooltip_delay = delay;
  if (const auto &animation = current_readings(app).animation; animation != state.animation)
    state.animation = animation;
  (void)refresh_recent_files_menu(app);
  preferences_save_step(app, now_seconds);
  apply_canvas_display(app, current_readings(app).canvas_display);
  // This step gets the time in milliseconds, while preferences_save_step gets seconds.
  document_autosave_step(app, now_seconds * 1000.0);
}

} // namespace app
