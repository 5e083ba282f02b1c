#include "editor_ui/language.hpp"
#include "editor_ui/title_bar.hpp"
#include "editor_ui/workspace_switcher.hpp"

#include "fake_window.hpp"
#include "frame_harness.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(WorkspaceSwitcher, ControlsThatFitTheArea) {
  struct Case {
    float w;
    std::optional<float> chooser;
    bool search, appearance;
  };
  const Case cases[] = {
      {89, std::nullopt, false, false}, {90, 90, false, false},  {123, 117, false, false},
      {124, 90, true, false},           {157, 117, true, false}, {158, 90, true, true},
      {300, 130, true, true},
  };
  for (const Case &c : cases) {
    const SwitcherFit fit = switcher_fit(c.w);
    EXPECT_EQ(fit.chooser_width, c.chooser) << c.w;
    EXPECT_EQ(fit.search, c.search) << c.w;
    EXPECT_EQ(fit.appearance, c.appearance) << c.w;
  }
}

TEST(WorkspaceSwitcher, AppearanceModesAndMenuThemes) {
  EXPECT_EQ(next_appearance_mode(1), 0); // dark -> auto -> light -> dark
  EXPECT_EQ(next_appearance_mode(0), 2);
  EXPECT_EQ(next_appearance_mode(2), 1);
  EXPECT_EQ(appearance_mode_value(2), "light");
  const AppearanceMenuThemes none = appearance_menu_themes({});
  EXPECT_TRUE(none.light.empty() && none.dark.empty());
  const AppearanceMenuThemes some =
      appearance_menu_themes({"softDark", "classic", "proLight", "pro", "bogus"});
  EXPECT_EQ(some.light, (std::vector<int>{3, 6}));
  EXPECT_EQ(some.dark, (std::vector<int>{0, 12}));
  EXPECT_EQ(theme_display_name(1), "Pro (Medium Gray)");
  EXPECT_EQ(theme_display_name(14), "");
}

TEST(WorkspaceSwitcher, FreeSpanLeavesTheContentsAndTheCaptionButtons) {
  const Rect area{10, 0, 1000, 38};
  const auto span = [](FreeSpan s) { return std::make_pair(s.x_left, s.x_right); };
  EXPECT_EQ(span(free_span_after(area, 138, std::nullopt, false)), std::make_pair(10.f, 862.f));
  EXPECT_EQ(span(free_span_after(area, 138, UsedSpan{10, 300}, false)),
            std::make_pair(300.f, 862.f));
  EXPECT_EQ(span(free_span_after(area, 138, UsedSpan{600, 858}, true)),
            std::make_pair(10.f, 600.f));
}

TEST(WorkspaceSwitcher, DrawsFromTheLeadingEdgeAndReportsItsSpan) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  WorkspaceSwitcherInput in;
  in.title = {10, 0, 1000, 38};
  in.right_reserve = 138;
  in.current_workspace = "Essentials";
  int palette_toggles = 0;
  in.toggle_palette = [&] { ++palette_toggles; };
  UsedSpan used;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 38));
    ImGui::Begin("##strip", nullptr, ImGuiWindowFlags_NoDecoration);
    used = workspace_switcher(in);
    ImGui::End();
  };
  h.frame(draw);
  // Brand mark 20 + 6, then 16 to the chooser (130), the search and appearance buttons.
  EXPECT_FLOAT_EQ(used.x0, 36);
  EXPECT_FLOAT_EQ(used.x1, 52 + 130 + 6 + 28 + 6 + 28);
  h.click(52 + 130 + 6 + 14, 19, draw);
  EXPECT_EQ(palette_toggles, 1);
  in.rtl = true; // mirrored: the reserve is taken on the right, the controls run leftwards
  h.frame(draw);
  const float start = 1000 - std::round((138 + 4) * 32) / 32 - 26;
  EXPECT_FLOAT_EQ(used.x1, start);
  EXPECT_FLOAT_EQ(used.x0, start - 16 - 130 - 6 - 28 - 6 - 28);
}

} // namespace
} // namespace ui
