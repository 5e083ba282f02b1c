// The saved window state checks, the window geometry and ImGui settings it restores, and the
// built-in icon.

#include "app/app_icon.hpp"
#include "app/ui_state.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

namespace {

// The value goes in as a JSON string, so an entry that itself holds JSON is text within text and
// takes a second parse to read.
std::string state_with(const std::string &key, const std::string &value) {
  return nlohmann::json{{key, value}}.dump();
}

// Wraps the number in one array per level: nested(2) is [[1]].
std::string nested(int levels) {
  std::string text = "1";
  for (int i = 0; i < levels; ++i)
    text = "[" + text + "]";
  return text;
}

TEST(SavedWindowState, Faults) {
  // Faulty values stand beside close ones that pass. Zoom 12.0 is refused and 10.0 accepted; 65
  // levels are refused and 64 accepted. The integers 12 and 15000000 pass where 12.0 and
  // 15000000.0 do not, so the number's written form matters. Text that cannot be read as a map of
  // entries gives no fault.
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
  // The zoom range has a lower end too: 0.01 is enough to have the file deleted.
  startup_test::write_text(path, state_with("memory", R"({"options":{"zoom_factor":0.01}})"));
  app::check_saved_window_state(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(app::window_opens_centred(path));
  // Unreadable is not the same as harmful: this file stays, but it yields no position, so the
  // window is centred just as with no file.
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
  // A recorded position is what turns centring off; the entry for the panels must survive the
  // rewrite.
  app::save_window_geometry(path, {std::pair{100, 100}, std::pair{600, 400}, std::nullopt, true});
  EXPECT_FALSE(app::window_opens_centred(path));
  EXPECT_NE(startup_test::read_text(path).find("panels"), std::string::npos)
      << "the other entries stay";
  auto geometry = app::saved_window_geometry(path);
  // The saved 600 x 400 is raised to the minimum of 760 x 480. The window grows about its centre,
  // so the position moves back by half the growth: 100 - 160 / 2 = 20 and 100 - 80 / 2 = 60.
  geometry.min_size = std::pair{760.0, 480.0};
  const auto adjusted = app::adjust_window_geometry(geometry);
  EXPECT_EQ(adjusted.size, (std::pair{760, 480}));
  EXPECT_EQ(adjusted.position, (std::pair{20, 60}));
  EXPECT_FALSE(adjusted.fullscreen);
  // Saving without a position drops the one stored before, rather than leaving 100, 100 in the
  // file.
  app::save_window_geometry(path, {std::nullopt, std::pair{800, 600}, std::nullopt, false});
  EXPECT_TRUE(app::window_opens_centred(path)) << "no recorded position";
}

TEST(SavedWindowState, SavingKeepsWhatItCannotReadAndSkipsAnUnchangedWindow) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  // The closing brace is absent, so the text as a whole does not parse although its entries look
  // sound.
  const std::string foreign = R"({"panels": [1, 2], "window": "{}")";
  startup_test::write_text(path, foreign);
  const app::WindowGeometry geometry{std::pair{10, 20}, std::pair{800, 600}, std::nullopt, false};
  app::save_window_geometry(path, geometry);
  // The unreadable text is set aside byte for byte under a second name, and the new geometry is
  // then written under the usual one.
  EXPECT_EQ(startup_test::read_text(folder / "ui.json.unreadable"), foreign);
  EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{10, 20}));

  // Setting the time back a day makes a rewrite show, even where two quick saves would get the
  // same time stamp.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(path, long_ago);
  app::save_window_geometry(path, geometry);
  EXPECT_EQ(std::filesystem::last_write_time(path), long_ago) << "nothing changed, nothing written";
  // One pixel of movement counts as a change and must be written.
  app::save_window_geometry(path, {std::pair{11, 20}, std::pair{800, 600}, std::nullopt, false});
  EXPECT_NE(std::filesystem::last_write_time(path), long_ago);
  EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{11, 20}));
}

// A bare ImGui context of its own, made current for the test's lifetime.
class StoreContext {
public:
  StoreContext() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO &io = ImGui::GetIO();
    // With no file name ImGui neither reads nor writes its own settings file, so the stored state
    // comes from the functions under test alone.
    io.IniFilename = nullptr;
    // NewFrame() needs a display size, a time step above zero and a built font atlas. No renderer
    // builds the atlas here, so asking for its pixels does it.
    io.DisplaySize = ImVec2(1200, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~StoreContext() {
    // Destroying the current context leaves none current, so the earlier one is put back
    // afterwards.
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  // A copy would destroy the same context a second time.
  StoreContext(const StoreContext &) = delete;
  StoreContext &operator=(const StoreContext &) = delete;

  // Draws the panel for a frame, placed at `place` when given; returns where it stands.
  ImVec2 panel(std::optional<ImVec2> place) {
    // The place applies to the next Begin(), and the position has to be read before End().
    // EndFrame() closes the frame without producing anything to draw.
    ImGui::NewFrame();
    if (place)
      ImGui::SetNextWindowPos(*place);
    ImGui::Begin("Panel");
    const ImVec2 where = ImGui::GetWindowPos();
    ImGui::End();
    ImGui::EndFrame();
    return where;
  }

private:
  // Declared ahead of context_ because members are initialised in this order: the current context
  // must be read before CreateContext(), which can make the new one current.
  ImGuiContext *previous_;
  ImGuiContext *context_;
};

TEST(SavedWindowState, ToolkitSettingsRoundTripBesideTheOtherEntries) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  startup_test::write_text(path, state_with("panels", "[1,2,3]"));
  app::save_window_geometry(path, {std::pair{10, 20}, std::pair{800, 600}, std::nullopt, false});
  {
    // The inner block destroys this context before the second is made, so what the second knows
    // about the panel can come only from the file.
    StoreContext before;
    before.panel(ImVec2(123, 45));
    ImGui::GetIO().FontGlobalScale = 1.5f;
    app::save_toolkit_memory(path);
    // ImGui raises this flag when settings wait to be saved and it has no file of its own; the
    // save has to lower it.
    EXPECT_FALSE(ImGui::GetIO().WantSaveIniSettings);
  }
  const auto map = nlohmann::json::parse(startup_test::read_text(path));
  EXPECT_TRUE(map.contains("panels"));
  // The entry is JSON text inside the map, hence the second parse. Its "settings" value is in turn
  // ImGui's own ini text.
  const auto memory = nlohmann::json::parse(map.at("memory").get<std::string>());
  EXPECT_NE(memory.at("settings").get<std::string>().find("[Window][Panel]"), std::string::npos);
  EXPECT_EQ(memory.at("options").at("zoom_factor"), 1.5);
  EXPECT_FALSE(app::saved_state_fault(startup_test::read_text(path)));

  StoreContext after;
  // ImGui applies a stored position when a window is first created, so loading comes before the
  // panel's first frame.
  app::load_toolkit_memory(path);
  EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.5f);
  const ImVec2 restored = after.panel(std::nullopt);
  EXPECT_EQ(restored.x, 123);
  EXPECT_EQ(restored.y, 45);
  // Saving the toolkit entry must leave the geometry saved earlier as it was.
  EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{10, 20}));
}

TEST(SavedWindowState, BrokenToolkitEntryLeavesDefaultsAndLosesNothingElse) {
  const auto folder = startup_test::fresh_folder("settings");
  const auto path = folder / app::kUiStateName;
  // The entries are, in turn, not JSON, not an object, settings that are not text, and a zoom
  // factor above and at zero, below the range.
  for (const std::string broken :
       {"{not json", "[1]", R"({"settings":5})", R"({"options":{"zoom_factor":12.0}})",
        R"({"options":{"zoom_factor":0}})"}) {
    nlohmann::json map{{"panels", "[1,2,3]"}, {"memory", broken}};
    startup_test::write_text(path, map.dump());
    app::save_window_geometry(path, {std::pair{10, 20}, std::pair{800, 600}, std::nullopt, false});
    // A new context in each pass keeps one broken entry's outcome from reaching the next.
    StoreContext context;
    app::load_toolkit_memory(path);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f) << broken;
    EXPECT_EQ(context.panel(std::nullopt).x, 60) << "ImGui's default place: " << broken;
    // This save replaces the broken entry with a readable one, while the panels and the geometry
    // stay.
    app::save_toolkit_memory(path);
    const auto saved = nlohmann::json::parse(startup_test::read_text(path));
    EXPECT_EQ(saved.at("panels"), "[1,2,3]") << broken;
    EXPECT_EQ(app::saved_window_geometry(path).position, (std::pair{10, 20})) << broken;
    EXPECT_TRUE(nlohmann::json::parse(saved.at("memory").get<std::string>()).contains("settings"))
        << broken;
  }
}

TEST(WindowIcon, BuiltInIconDecodesAndABrokenOneDoesNot) {
  const auto icon = app::decode_window_icon(app::builtin_icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  // Four bytes per pixel: 256 x 256 x 4 is 262144.
  EXPECT_EQ(icon->rgba.size(), 256u * 256u * 4u);
  // A hundred bytes of 7 carry no image signature, so decoding has to give nothing rather than an
  // empty picture.
  const std::vector<std::uint8_t> broken(100, 7);
  EXPECT_FALSE(app::decode_window_icon(broken));
}

} // namespace
