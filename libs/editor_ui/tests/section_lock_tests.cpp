// The Brush Settings section locks: their table, the lock button driven through frames, and the
// "tools.setBrush" parameters of a toggle.

#include "editor_ui/brush_section_locks.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/section_lock_button.hpp"
#include "editor_ui/theme.hpp"

#include "settings/brush_field_lookup.hpp"
#include "settings/brush_settings.hpp"

#include "frame_harness.hpp"
#include "render_harness.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ui {
namespace {

using nlohmann::json;

constexpr std::string_view kLockTip = "Lock: keep these settings when picking another preset";
constexpr std::string_view kUnlockTip = "Unlock: picking a preset replaces these settings";

TEST(SectionLocks, TableFollowsTheLocksRecord) {
  const auto sections = brush_lock_sections();
  ASSERT_EQ(sections.size(), 12u);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(settings::brush_fields_sections(sections[i].key), i) << sections[i].key;
    EXPECT_EQ(brush_lock_index(sections[i].key), i);
  }
  const LanguageScope english_only(english());
  EXPECT_EQ(brush_lock_label(sections[0]), "Shape Dynamics");
  EXPECT_EQ(brush_lock_label(sections[6]), "Brush Pose");
  EXPECT_EQ(brush_lock_label(sections[9]), "Build-up");
  EXPECT_EQ(brush_lock_label(sections[11]), "Protect Texture");
  // The tip shape has no lock, and keys are case-sensitive.
  EXPECT_EQ(brush_lock_index("tip"), std::nullopt);
  EXPECT_EQ(brush_lock_index("Transfer"), std::nullopt);
}

TEST(SectionLocks, LookOfEachState) {
  EXPECT_EQ(section_lock_look(false), (SectionLockLook{"lock-open", kLockTip}));
  EXPECT_EQ(section_lock_look(true), (SectionLockLook{"lock", kUnlockTip}));
}

TEST(SectionLocks, LockedFlagIsReadFromTheBrush) {
  const std::pair<json, bool> cases[] = {
      {{{"locks", {{"pose", true}}}}, true},
      {{{"locks", {{"pose", false}}}}, false},
      {{{"locks", {{"noise", true}}}}, false},
      {{{"locks", {{"pose", 1}}}}, false},
      {{{"locks", true}}, false},
      {json::object(), false},
      {json(), false},
  };
  for (const auto &[brush, locked] : cases)
    EXPECT_EQ(brush_section_locked(brush, "pose"), locked) << brush.dump();
}

TEST(SectionLocks, ToggleParamsFlipOnlyThatFlag) {
  EXPECT_EQ(lock_toggle_params("texture", false),
            json::parse(R"({"brush": {"locks": {"texture": true}}})"));
  EXPECT_EQ(lock_toggle_params("buildUp", true),
            json::parse(R"({"brush": {"locks": {"buildUp": false}}})"));
  // The brush part reads as brush settings with that one lock set.
  const auto read =
      settings::deserialize_brush_settings(lock_toggle_params("smoothing", false)["brush"]);
  ASSERT_TRUE(read.has_value());
  for (const BrushLockSection &section : brush_lock_sections())
    EXPECT_EQ((*read)["locks"][std::string(section.key)], section.key == "smoothing");
}

// Draws the texture and noise locks in a row and keeps the text the frame's tooltip showed.
// ImGui's text log is on while the locks draw; the tooltip's own window ends the log and hands
// what it showed to the clipboard, which the row catches.
struct LockRow {
  bool texture = false, noise = false;
  int texture_clicks = 0;
  std::string tooltip;

  void draw() {
    ImGuiIO &io = ImGui::GetIO();
    io.ClipboardUserData = &tooltip;
    io.SetClipboardTextFn = [](void *user, const char *text) {
      // The log puts a line break after the last line.
      std::string &caught = *static_cast<std::string *>(user);
      caught = text;
      while (!caught.empty() && caught.back() == '\n')
        caught.pop_back();
    };
    tooltip.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("locks", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::LogToClipboard();
    if (section_lock_button("texture", texture).clicked) {
      texture = !texture;
      ++texture_clicks;
    }
    ImGui::SameLine();
    if (section_lock_button("noise", noise).clicked)
      noise = !noise;
    if (ImGui::GetCurrentContext()->LogEnabled)
      ImGui::LogFinish();
    ImGui::End();
  }
};

TEST(SectionLockFrames, HoverShowsTheTooltipAndAClickToggles) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  LockRow row;
  const auto draw = [&] { row.draw(); };
  const ImVec2 pad = ImGui::GetStyle().WindowPadding;
  const float texture_x = pad.x + kSectionLockBox / 2, y = pad.y + kSectionLockBox / 2;
  const float noise_x = texture_x + kSectionLockBox + ImGui::GetStyle().ItemSpacing.x;

  harness.move_to(150, 80);
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(row.tooltip, "");

  harness.move_to(texture_x, y);
  harness.frame(draw);
  EXPECT_EQ(row.tooltip, kLockTip);

  harness.click(texture_x, y, draw);
  EXPECT_EQ(row.texture_clicks, 1);
  EXPECT_TRUE(row.texture);
  EXPECT_FALSE(row.noise);
  harness.frame(draw);
  EXPECT_EQ(row.tooltip, kUnlockTip);

  // Each lock answers under its own id: a click on the second leaves the first alone.
  harness.click(noise_x, y, draw);
  EXPECT_TRUE(row.noise);
  EXPECT_TRUE(row.texture);
  harness.click(texture_x, y, draw);
  EXPECT_FALSE(row.texture);
  EXPECT_EQ(row.texture_clicks, 2);
}

// The open lock in the weak text colour, the closed one in the text colour, each inside its box.
TEST(SectionLockFrames, PaintsEachStateInItsColour) {
  ui_test::OffscreenRenderer renderer(120, 60);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Studio);
  const Palette p = palette_of(Theme::Studio);
  const ui_test::Screenshot shot = renderer.render([] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(120, 60));
    ImGui::Begin("lock looks", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(10, 20));
    (void)section_lock_button("pose", false);
    ImGui::SetCursorScreenPos(ImVec2(60, 20));
    (void)section_lock_button("pose", true);
    ImGui::End();
  });
  EXPECT_TRUE(ui_test::write_png("section_locks.png", shot));
  const auto in_colour = [](Rgba colour) {
    return [colour](Rgba c) { return ui_test::near_colour(c, colour, 8); };
  };
  const auto box = [](int x0) { return std::array<int, 4>{x0, 20, x0 + 18, 38}; };
  const auto [ux0, uy0, ux1, uy1] = box(10);
  const auto [lx0, ly0, lx1, ly1] = box(60);
  EXPECT_GT(shot.count(ux0, uy0, ux1, uy1, in_colour(p.text_weak)), 20);
  EXPECT_EQ(shot.count(ux0, uy0, ux1, uy1, in_colour(p.text)), 0);
  // The closed lock's smoothed edges pass through the weak colour in a few pixels.
  const int closed = shot.count(lx0, ly0, lx1, ly1, in_colour(p.text));
  EXPECT_GT(closed, 20);
  EXPECT_LT(shot.count(lx0, ly0, lx1, ly1, in_colour(p.text_weak)), closed / 4);
  // Nothing is painted between and around the two boxes.
  EXPECT_EQ(shot.count(30, 0, 58, 60, in_colour(p.text)), 0);
  EXPECT_EQ(shot.count(30, 0, 58, 60, in_colour(p.text_weak)), 0);
}

} // namespace
} // namespace ui
