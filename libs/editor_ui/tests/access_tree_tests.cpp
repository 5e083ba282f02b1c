// The accessibility tree through real frames: what the kit's buttons, tabs, caption buttons,
// table headings and the dialog's close button say about themselves, and the actions that act
// on them.

#include "editor_ui/access_tree.hpp"
#include "editor_ui/credits_tables.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/props_section.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/title_bar.hpp"

#include "fake_window.hpp"
#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

// A borderless panel at the window's top-left corner, so the first widget sits at (8, 8).
void access_panel(const std::function<void()> &body) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 400));
  ImGui::Begin("access-panel", nullptr, ImGuiWindowFlags_NoDecoration);
  body();
  ImGui::End();
}

AccessEntry access_entry(std::string_view name) {
  const AccessEntry *e = access_tree().find(name);
  EXPECT_NE(e, nullptr) << name;
  return e ? *e : AccessEntry{};
}

TEST(AccessTreeFrames, KitButtonsReportTheirUntranslatedTextStateAndClick) {
  const LanguageScope german(*find_language("de"));
  ui_test::FrameHarness harness;
  const auto draw = [] {
    access_panel([] {
      (void)plain_dialog_button("Cancel", 84);
      ImGui::BeginDisabled();
      (void)primary_dialog_button("OK", 84);
      ImGui::EndDisabled();
      (void)tab_button("Close", true);
    });
  };
  harness.move_to(500, 300);
  harness.frame(draw);
  const AccessEntry cancel = access_entry("Cancel"); // shown as "Abbrechen"
  EXPECT_EQ(cancel.role, AccessRole::Button);
  EXPECT_TRUE(cancel.enabled);
  EXPECT_EQ(cancel.event, AccessEvent::None);
  EXPECT_NE(cancel.widget_id, 0u);
  EXPECT_FALSE(access_entry("OK").enabled);
  EXPECT_EQ(access_entry("Close").role, AccessRole::Button); // the tab
  EXPECT_EQ(access_tree().entries().size(), 3u);

  // The click shows on the frame of the release only; quick presses after it are
  // a double and a triple click.
  harness.move_to(20, 20);
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::None);
  harness.press(false);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::Click);
  harness.press(true);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::DoubleClick);
  harness.press(false);
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::TripleClick);
  harness.press(false);
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::None);

  // A disabled button reports no click (the buttons stand one above the other).
  harness.move_to(20, 8 + 30 + ImGui::GetStyle().ItemSpacing.y + 15);
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  harness.press(false);
  harness.frame(draw);
  EXPECT_EQ(access_entry("OK").event, AccessEvent::None);
}

TEST(AccessTreeFrames, FocusGainIsReportedOnTheFrameFocusArrives) {
  ui_test::FrameHarness harness;
  const auto draw = [] {
    access_panel([] {
      (void)plain_dialog_button("Cancel", 84);
      (void)plain_dialog_button("Apply", 84);
    });
  };
  // The buttons stand one above the other: Apply from y = 8 + 30 + the item spacing.
  harness.move_to(20, 8 + 30 + ImGui::GetStyle().ItemSpacing.y + 15);
  harness.frame(draw);
  harness.frame(draw);
  harness.frame(draw);
  // Pressing moves the keyboard focus to the button; the click follows on the release.
  harness.press(true);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Apply").event, AccessEvent::FocusGained);
  harness.press(false);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Apply").event, AccessEvent::Click);
  harness.frame(draw);
  EXPECT_EQ(access_entry("Apply").event, AccessEvent::None);
  EXPECT_EQ(access_entry("Cancel").event, AccessEvent::None);
}

TEST(AccessTreeFrames, CaptionButtonsReportTheirTranslatedLabels) {
  const LanguageScope german(*find_language("de"));
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  TitleBarInput input;
  input.custom_title_bar = true;
  input.run_command = [](std::string_view, std::string_view) {};
  const auto draw = [&] { title_bar(input, window); };
  harness.frame(draw);
  for (const char *name : {"Minimieren", "Maximieren", "Schließen"})
    EXPECT_EQ(access_entry(name).role, AccessRole::Button);
  window.maximized = true;
  harness.click(1000 - 69, 19, draw);
  EXPECT_EQ(access_entry("Wiederherstellen").event, AccessEvent::Click);
  EXPECT_EQ(access_tree().find("Maximieren"), nullptr);
}

TEST(AccessTreeFrames, HeadingsAreButtonsWhenSortableAndLabelsOtherwise) {
  ui_test::FrameHarness harness;
  const Palette p = theme_palette();
  harness.frame([&] {
    access_panel([&] {
      (void)credits_header_cell({10, 10, 110, 34}, p, "Commits", true, HeadingState::Descending);
      (void)credits_header_cell({110, 10, 210, 34}, p, "Company", false, HeadingState::NotSortable);
    });
  });
  EXPECT_EQ(access_entry("Commits").role, AccessRole::Button);
  EXPECT_EQ(access_entry("Company").role, AccessRole::Label);
}

TEST(AccessTreeFrames, SectionHeadersReportWhetherTheyAreOpen) {
  ui_test::FrameHarness harness;
  const auto draw = [] {
    access_panel([] {
      ImGui::BeginDisabled();
      (void)props_section("access-test", "Character");
      ImGui::EndDisabled();
    });
  };
  harness.frame(draw);
  const AccessEntry header = access_entry("Character");
  EXPECT_EQ(header.role, AccessRole::CollapsingHeader);
  EXPECT_EQ(header.selected, std::optional<bool>(true));
  EXPECT_TRUE(header.enabled); // always, whatever the panel around it
}

TEST(AccessTreeFrames, AnActionOnTheDialogsCloseButtonClosesItInTheNextFrame) {
  ui_test::FrameHarness harness;
  const DialogEnvironment env;
  const nlohmann::json form = {{"message", "m"}};
  nlohmann::json work = form;
  bool closed = false;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    DialogBodyContext ctx;
    ctx.kind = DialogKind::Message;
    ctx.form = &form;
    ctx.work_form = &work;
    ctx.title = "t";
    ctx.env = &env;
    (void)dialog_body(ctx);
    closed = ctx.close_out;
    ImGui::End();
  };
  harness.move_to(-100, -100);
  harness.frame(draw);
  harness.frame(draw);
  const AccessEntry close = access_entry("Close");
  EXPECT_EQ(close.role, AccessRole::Button);
  EXPECT_FALSE(closed);
  // Actions on the OK button and on an unknown id do nothing: only the close button takes them.
  EXPECT_TRUE(access_tree().request_click(access_entry("OK").widget_id));
  EXPECT_TRUE(access_tree().request_click(12345));
  EXPECT_FALSE(closed);
  harness.frame(draw);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(access_tree().request_click(close.widget_id));
  EXPECT_FALSE(closed); // acts in the next frame, not at once
  harness.frame(draw);
  EXPECT_TRUE(closed);
  EXPECT_EQ(access_entry("Close").event, AccessEvent::Click);
  harness.frame(draw);
  EXPECT_FALSE(closed); // taken once
}

TEST(AccessTreeFrames, ARunawayFrameIsCappedAndTheNextFrameStartsEmpty) {
  ui_test::FrameHarness harness;
  const auto flood = [](std::size_t count) {
    access_panel([count] {
      for (std::size_t i = 0; i < count; ++i) {
        ImGui::PushID(static_cast<int>(i));
        (void)tab_button("Tab", false);
        ImGui::PopID();
      }
    });
  };
  harness.frame([&] { flood(AccessTree::kMaxEntries + 100); });
  EXPECT_EQ(access_tree().entries().size(), AccessTree::kMaxEntries);
  EXPECT_EQ(access_tree().dropped(), 100u);
  harness.frame([&] { flood(2); });
  EXPECT_EQ(access_tree().entries().size(), 2u);
  EXPECT_EQ(access_tree().dropped(), 0u);
  // The action queue is bounded too.
  for (std::size_t i = 0; i < AccessTree::kMaxActions; ++i)
    EXPECT_TRUE(access_tree().request_click(static_cast<std::uint32_t>(i + 1)));
  EXPECT_FALSE(access_tree().request_click(99999));
}

} // namespace
} // namespace ui
