// The saved window state checks, the window geometry it restores, and the built-in icon.

#include "app/app_icon.hpp"
#include "app/ui_state.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

std::string state_with(const std::string &key, const std::string &value) {
  return nlohmann::json{{key, value}}.dump();
}

std::string nested(int levels) {
  std::string text = "1";
  for (int i = 0; i < levels; ++i)
    text = "[" + text + "]";
  return text;
}

TEST(SavedWindowState, Faults) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {state_with("memory", R"({"options":{"zoom_factor":12.0}})"), "memory: zoom factor 12"},
      {state_with("memory", R"({"options":{"zoom_factor":10.0}})"), std::nullopt},
      {state_with("memory", R"({"options":{"zoom_factor":12}})"), std::nullopt},
      {state_with("panel", "15000000.0"), "panel: value 15000000"},
      {state_with("panel", "[-2e6]"), "panel: value -2000000"},
      // JSON has no infinities: an overflowing number does not read, so the entry is skipped.
      {state_with("panel", "1e999"), std::nullopt},
      {state_with("panel", "15000000"), std::nullopt},
      {state_with("deep", nested(65)), "deep: nested too deeply"},
      {state_with("deep", nested(64)), std::nullopt},
      {state_with("deep", nested(10000)), "deep: nested too deeply"},
      {"[1, 2]", std::nullopt},
      {state_with("broken", "{not json"), std::nullopt}};
  for (const auto &[text, fault] : cases)
    EXPECT_EQ(app::saved_state_fault(text), fault) << text;
}

TEST(SavedWindowState, HarmfulStateIsDeletedAndOtherKept) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  startup_test::write_text(path, state_with("memory", R"({"options":{"zoom_factor":0.01}})"));
  app::check_saved_window_state(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(app::window_opens_centred(path));
  startup_test::write_text(path, "not a map at all");
  app::check_saved_window_state(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(app::window_opens_centred(path));
}

TEST(SavedWindowState, GeometryRoundTripAndCentring) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  startup_test::write_text(path, state_with("panels", "[1,2,3]"));
  EXPECT_TRUE(app::window_opens_centred(path));
  app::save_window_geometry(path, {std::pair{100, 100}, std::pair{600, 400}, std::nullopt, true});
  EXPECT_FALSE(app::window_opens_centred(path));
  EXPECT_NE(startup_test::read_text(path).find("panels"), std::string::npos)
      << "the other entries stay";
  auto geometry = app::saved_window_geometry(path);
  geometry.min_size = std::pair{760.0, 480.0};
  const auto adjusted = app::adjust_window_geometry(geometry);
  EXPECT_EQ(adjusted.size, (std::pair{760, 480}));
  EXPECT_EQ(adjusted.position, (std::pair{20, 60}));
  EXPECT_FALSE(adjusted.fullscreen);
  app::save_window_geometry(path, {std::nullopt, std::pair{800, 600}, std::nullopt, false});
  EXPECT_TRUE(app::window_opens_centred(path)) << "no recorded position";
}

TEST(SavedWindowState, SavingKeepsWhatItCannotReadAndSkipsAnUnchangedWindow) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  const std::string foreign = R"({"panels": [1, 2], "window": "{}")";
  startup_test::write_text(path, foreign);
  const app::WindowGeometry geometry{std::pair{10, 20}, std::pair{800, 600}, std::nullopt, false};
  app::save_window_geometry(path, geometry);
  EXPECT_EQ(startup_test::read_text(folder / "ui.json.unreadable"), foreign);
  EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{10, 20}));

  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(path, long_ago);
  app::save_window_geometry(path, geometry);
  EXPECT_EQ(std::filesystem::last_write_time(path), long_ago) << "nothing changed, nothing written";
  app::save_window_geometry(path, {std::pair{11, 20}, std::pair{800, 600}, std::nullopt, false});
  EXPECT_NE(std::filesystem::last_write_time(path), long_ago);
  EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{11, 20}));
}

TEST(WindowIcon, BuiltInIconDecodesAndABrokenOneDoesNot) {
  const auto icon = app::decode_window_icon(app::builtin_icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  const std::vector<std::uint8_t> broken(100, 7);
  EXPECT_FALSE(app::decode_window_icon(broken));
}

} // namespace
