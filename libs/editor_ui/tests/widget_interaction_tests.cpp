// Widgets driven through real ImGui frames: clicks, drags and keys go in, the values and
// requests that come out are checked.

#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/props_section.hpp"
#include "editor_ui/slider.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/title_bar.hpp"

#include "fake_window.hpp"
#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

TEST(TitleBarFrames, CaptionButtonsActAndTheDragAreaFollowsTheFreeSpan) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  std::vector<std::string> commands;
  TitleBarInput input;
  input.custom_title_bar = true;
  input.run_command = [&](std::string_view id, std::string_view params) {
    commands.push_back(std::string(id) + " " + std::string(params));
  };
  const auto draw = [&] { title_bar(input, window); };
  // Studio: 38 points high; the buttons fill the right 138 points of the 1000-point window.
  harness.click(1000 - 23, 19, draw);
  EXPECT_EQ(commands, std::vector<std::string>{"file.exit {}"});
  harness.click(1000 - 69, 19, draw);
  EXPECT_EQ(window.maximize_requests, std::vector<bool>{true});
  window.maximized = true;
  harness.click(1000 - 69, 19, draw);
  EXPECT_EQ(window.maximize_requests, (std::vector<bool>{true, false}));
  harness.click(1000 - 115, 19, draw);
  EXPECT_EQ(window.minimizes, 1);
  // Dragging the free part starts a system move.
  harness.move_to(300, 19);
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  harness.move_to(340, 25);
  harness.frame(draw);
  harness.press(false);
  harness.frame(draw);
  EXPECT_GE(window.moves, 1);
}

TEST(PropsSectionFrames, ClickingFoldsEverySectionWithThatKey) {
  ui_test::FrameHarness harness;
  bool first = false, second = false;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 400));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    first = props_section("quick", "Quick Actions");
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(400, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 400));
    ImGui::Begin("other", nullptr, ImGuiWindowFlags_NoDecoration);
    second = props_section("quick", "Quick Actions");
    ImGui::End();
  };
  harness.frame(draw);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  // The header starts below 4 points of space and the separator.
  harness.click(
      50, ImGui::GetStyle().WindowPadding.y + 4 + 1 + 2 * ImGui::GetStyle().ItemSpacing.y + 12,
      draw);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
}

TEST(SliderFrames, ClickSetsThroughThePowerCurveAndDoubleClickResets) {
  ui_test::FrameHarness harness;
  float value = 0;
  SliderOptions options;
  options.power = 2.0f;
  options.reset = 100.0f;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(228, 100));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("track", nullptr, ImGuiWindowFlags_NoDecoration);
    (void)slider_track(value, {0, 100}, nullptr, options);
    ImGui::End();
    ImGui::PopStyleVar();
  };
  // The 228-point track runs from 7 to 221: its middle is 114.
  harness.click(114, 9, draw);
  EXPECT_NEAR(value, 25.0f, 0.01f);
  harness.click(114, 9, draw); // within 0.5 s of the first click
  EXPECT_EQ(value, 100.0f);
}

TEST(DialogFrames, BodiesNormaliseTheirFormsAndMessagesFallBack) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  const DialogEnvironment env;
  const auto run = [&](DialogKind kind, nlohmann::json form) {
    nlohmann::json work = form;
    DialogResult result = DialogResult::Undecided;
    harness.frame([&] {
      ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      DialogBodyContext ctx;
      ctx.kind = kind;
      ctx.form = &form;
      ctx.work_form = &work;
      ctx.title = "t";
      ctx.env = &env;
      (void)dialog_body(ctx);
      result = ctx.result;
      ImGui::End();
    });
    return std::make_pair(work, result);
  };
  EXPECT_EQ(run(DialogKind::Form, {{"__insertStop", true}}).first,
            (nlohmann::json{{"__insertStop", true}, {"message", ""}, {"allowContinue", false}}));
  EXPECT_EQ(run(DialogKind::Form, {{"__newGuide", true}, {"color", "red"}}).first["color"], "cyan");
  // The neutral-fill box of a mode without a neutral colour keeps the form's value.
  const auto hue =
      run(DialogKind::Form, {{"__newLayer", true}, {"mode", "Hue"}, {"fillNeutral", true}});
  EXPECT_EQ(hue.first["fillNeutral"], true);
  EXPECT_EQ(run(DialogKind::About, {{"tab", "Models"}}).first["tab"], "Models"); // shown as "about"
  EXPECT_EQ(run(DialogKind::Message, nlohmann::json::object()).second, DialogResult::Undecided);
  // A fill form with contents "contentAware" gains no key until the box is toggled.
  EXPECT_FALSE(run(DialogKind::Form, {{"__fill", true}, {"contents", "contentAware"}})
                   .first.contains("colorAdaptation"));
}

} // namespace
} // namespace ui
