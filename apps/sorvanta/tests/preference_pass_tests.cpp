// The per-frame preference pass: what each preference turns into, and that a change made
// through "prefs.set" shows in the next frame.

#include "app/editor_app.hpp"
#include "app/preference_pass.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// Checks the functions that turn the preference tree into display values, and then the pass that
// applies them to an editor. Most of them depend only on their arguments, so small hand-made trees
// are enough. sync_rulers differs in that it compares the preference with what its state last saw.
// autosave_preferences brings them together: it reads the engine's preferences and leaves the
// results in editor.prefs_pass, so a change made by "prefs.set" shows there only after the next
// call.
std::array<float, 3> rgb_of(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// Wraps one section under its key. Everything else is absent from the tree, so the cases also
// exercise the defaults.
json gamut_tree(json section) { return json{{"transparencyAndGamut", std::move(section)}}; }

TEST(PreferencePass, CheckerboardAndGamutColours) {
  struct Case {
    json section;
    float size;
    std::array<float, 3> light;
    std::array<float, 3> dark;
  };
  // A missing "gridSize" gives 8, the same as "medium". Custom colours fall back one by one:
  // "#102030" is read as 16, 32, 48, while the unreadable "zzz" beside it becomes the 204 grey of
  // the light scheme.
  const std::vector<Case> cases = {
      {{{"gridSize", "none"}, {"gridColors", "light"}},
       0,
       rgb_of(255, 255, 255),
       rgb_of(204, 204, 204)},
      {{{"gridSize", "small"}, {"gridColors", "medium"}},
       4,
       rgb_of(153, 153, 153),
       rgb_of(102, 102, 102)},
      {{{"gridSize", "medium"}, {"gridColors", "dark"}},
       8,
       rgb_of(102, 102, 102),
       rgb_of(51, 51, 51)},
      {{{"gridSize", "large"}, {"gridColors", "orange"}},
       16,
       rgb_of(255, 255, 255),
       rgb_of(255, 229, 204)},
      {{{"gridColors", "purple"}}, 8, rgb_of(255, 255, 255), rgb_of(229, 204, 255)},
      {{{"gridColors", "custom"}, {"customLight", "#102030"}, {"customDark", "zzz"}},
       8,
       rgb_of(16, 32, 48),
       rgb_of(204, 204, 204)},
      {{{"gridColors", "custom"}}, 8, rgb_of(255, 255, 255), rgb_of(204, 204, 204)},
  };
  for (const auto &c : cases) {
    const auto settings = app::canvas_display_settings(gamut_tree(c.section));
    EXPECT_EQ(settings.checker_size, c.size) << c.section;
    EXPECT_EQ(settings.light, c.light) << c.section;
    EXPECT_EQ(settings.dark, c.dark) << c.section;
  }
  const auto gamut = app::canvas_display_settings(
      gamut_tree({{"gamutWarningColor", "#ff0000"}, {"gamutWarningOpacity", 40}}));
  EXPECT_EQ(gamut.gamut, rgb_of(255, 0, 0));
  EXPECT_FLOAT_EQ(gamut.gamut_opacity, 0.4f);
  // A colour that cannot be read becomes mid grey, and a missing opacity counts as 100 percent.
  const auto fallback = app::canvas_display_settings(gamut_tree({{"gamutWarningColor", "grey"}}));
  EXPECT_EQ(fallback.gamut, rgb_of(128, 128, 128));
  EXPECT_FLOAT_EQ(fallback.gamut_opacity, 1.0f);
}

TEST(PreferencePass, InterfaceZoomTooltipsAndAnimations) {
  struct Case {
    const char *scale;
    std::optional<float> display;
    float zoom;
  };
  // The zoom is the chosen percentage divided by the display's scale: "100" on a 1.5 display gives
  // 1 / 1.5. A scale that is missing, zero or not a number is treated as 1, so "125" with 0 gives
  // 1.25. "auto" and unknown names give 1 whatever the display.
  const std::vector<Case> cases = {
      {"auto", 1.5f, 1},    {"100", 1.5f, 1 / 1.5f},
      {"200", 1.0f, 2},     {"150", std::nullopt, 1.5f},
      {"125", 0.0f, 1.25f}, {"75", std::numeric_limits<float>::quiet_NaN(), 0.75f},
      {"bogus", 2.0f, 1},   {"", 2.0f, 1},
  };
  for (const auto &c : cases)
    EXPECT_FLOAT_EQ(app::ui_zoom_target(c.scale, c.display), c.zoom) << c.scale;

  // Two sections each have a "showTooltips", and tips appear only when both are on. An infinite
  // delay is how "never" is expressed.
  const auto tips = [](bool interface, bool tools) {
    return app::tooltip_delay(
        json{{"interface", {{"showTooltips", interface}}}, {"tools", {{"showTooltips", tools}}}});
  };
  EXPECT_FLOAT_EQ(tips(true, true), 0.35f);
  EXPECT_TRUE(std::isinf(tips(true, false)));
  EXPECT_TRUE(std::isinf(tips(false, true)));

  const auto on = app::animation_settings(true);
  EXPECT_EQ(on.scroll_points_per_second, 1000);
  EXPECT_FLOAT_EQ(on.scroll_min_seconds, 0.1f);
  EXPECT_FLOAT_EQ(on.scroll_max_seconds, 0.3f);
  // Off means zero time and infinite speed, so scrolling takes no time at all.
  const auto off = app::animation_settings(false);
  EXPECT_EQ(off.animation_time, 0);
  EXPECT_TRUE(std::isinf(off.scroll_points_per_second));
  EXPECT_EQ(off.scroll_max_seconds, 0);
}

TEST(PreferencePass, RecentFilesMenuIsCapped) {
  const auto menu = [](std::size_t files, json count) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < files; ++i)
      list.push_back("/f" + std::to_string(i));
    return app::recent_files_menu(
        json{{"fileHandling", {{"recentFiles", list}, {"recentFileCount", count}}}});
  };
  // The list stops at 100 entries even when the preference asks for 500.
  EXPECT_EQ(menu(300, 500).size(), 100u);
  EXPECT_EQ(menu(300, 0).size(), 0u);
  EXPECT_EQ(menu(3, 20), (std::vector<std::string>{"/f0", "/f1", "/f2"}));
  // The cut keeps the front of the list, in its order.
  EXPECT_EQ(menu(30, 2), (std::vector<std::string>{"/f0", "/f1"}));
}

TEST(PreferencePass, OnlyAChangeOfThePreferenceMovesTheRulers) {
  app::PreferencePassState state;
  // A fresh state takes the first true as a change, so the rulers appear.
  app::sync_rulers(state, true);
  EXPECT_TRUE(state.rulers_visible);
  state.rulers_visible = false; // hidden through "view.rulers"
  app::sync_rulers(state, true);
  EXPECT_FALSE(state.rulers_visible) << "the toggle sticks while the preference stays";
  // The preference has to pass through false first; otherwise the true on the next line would be
  // no change and the rulers would stay hidden.
  app::sync_rulers(state, false);
  app::sync_rulers(state, true);
  EXPECT_TRUE(state.rulers_visible);
}

TEST(PreferencePass, APrefsSetShowsInTheNextFrame) {
  app::EditorApp editor;
  // The catalogue supplies the commands, without which "prefs.set" below could not run.
  editor.engine = engine::engine_new(engine::command_catalogue());
  app::autosave_preferences(editor, 0, 2.0f);
  EXPECT_FALSE(editor.prefs_pass.rulers_visible);
  EXPECT_FLOAT_EQ(editor.prefs_pass.ui_zoom, 1);
  EXPECT_FALSE(editor.prefs_pass.applied_canvas_display) << "no GPU canvas, nothing handed over";
  // ASSERT_TRUE returns from this lambda only, so a failed set is recorded and the test goes on.
  const auto set = [&](const char *path, json value) {
    ASSERT_TRUE(
        engine::run_command(editor.engine, "prefs.set", {{"path", path}, {"value", value}}));
  };
  set("unitsAndRulers.showRulers", true);
  set("interface.uiScale", "100");
  set("tools.showTooltips", false);
  set("fileHandling.recentFiles", json::array({"/a.png", "/b.png"}));
  app::autosave_preferences(editor, 0, 2.0f);
  EXPECT_TRUE(editor.prefs_pass.rulers_visible);
  // 100 percent on a display of scale 2 gives 1 / 2 = 0.5. The first pass gave 1 because the scale
  // was still automatic.
  EXPECT_FLOAT_EQ(editor.prefs_pass.ui_zoom, 0.5f);
  EXPECT_TRUE(std::isinf(editor.prefs_pass.tooltip_delay));
  EXPECT_EQ(editor.prefs_pass.recent_files_menu, (std::vector<std::string>{"/a.png", "/b.png"}));
  // The pass above already stored these two paths, so a second refresh reports no change.
  EXPECT_FALSE(app::refresh_recent_files_menu(editor)) << "an unchanged list is left alone";
}

} // namespace
