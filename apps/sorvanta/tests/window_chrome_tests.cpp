// The window's chrome as the editor's frame sets it up and draws it, in an ImGui context
// without a renderer: the text fields' right-click menu, the title bar's caption buttons, the
// interface settings read from the preferences and the resize handles of a frameless window.

#include "chrome_window.hpp"

#include "app/in_window_dialog.hpp"
#include "window/sdl_window_controls.hpp"
#include "window/window_chrome.hpp"

#include "editor_ui/language.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/text_field.hpp"
#include "editor_ui/text_field_menu.hpp"
#include "editor_ui/translate.hpp"
#include "engine/preferences.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

namespace {

// ImGui keeps a hook's owner as a hash, so the name is hashed in the same way and must match
// letter for letter.
bool has_hook(const ImGuiContext &g, const char *owner) {
  for (const ImGuiContextHook &hook : g.Hooks)
    if (hook.Owner == ImHashStr(owner))
      return true;
  return false;
}

// Walks the pointer down the dialog's left side until it rests on the widget.
std::optional<ImVec2> find_widget(app_test::ChromeWindow &window, const ImGuiWindow &dialog,
                                  ImGuiID id) {
  // Twelve pixels inside the padding lands on widgets that start at the left edge, whatever their
  // width.
  const float x = dialog.Pos.x + ImGui::GetStyle().WindowPadding.x + 12;
  // A widget less than 3 pixels tall could be stepped over.
  for (float y = dialog.Pos.y; y < dialog.Pos.y + dialog.Size.y; y += 3) {
    window.pointer(x, y, 0, false);
    // HoveredId is what ImGui found under the pointer in the latest frame, so the pointer has to
    // move before it is read.
    if (ImGui::GetCurrentContext()->HoveredId == id)
      return ImVec2(x, y);
  }
  return std::nullopt;
}

TEST(WindowChrome, RightClickOnAFocusedTextFieldOpensItsMenuAndEscapeClosesIt) {
  app_test::ChromeWindow window;
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  EXPECT_TRUE(has_hook(g, "Lumivandre text field menu"));
  EXPECT_TRUE(has_hook(g, "lumivandre-ui-font-size"));
  EXPECT_TRUE(has_hook(g, "lumivandre-cjk-fonts"));

  app::DialogDescription description;
  description.starting_folder = testing::TempDir();
  description.default_name = "abcdef";
  // The callback ignores the answer; the test needs the dialog only as a window with a text field
  // in it.
  app::in_window_facility(window.editor->dialogs)(description, [](app::DialogChoice) {});
  window.frame();
  // ImGui builds the identifier from the part after ###, so this finds the dialog under any
  // translated title.
  ImGuiWindow *dialog = ImGui::FindWindowByName("###choose-file");
  ASSERT_NE(dialog, nullptr);
  const ImGuiID field = dialog->GetID("###name");
  const auto at = find_widget(window, *dialog, field);
  ASSERT_TRUE(at) << "the dialog's name field was not found";

  window.click(at->x, at->y, 0); // the field takes the keyboard
  // The field must hold the keyboard before the secondary click, since the menu belongs to the
  // focused field.
  ASSERT_EQ(ImGui::GetActiveID(), field);
  EXPECT_FALSE(ui::load_text_field_menu_state().open) << "a primary click opens nothing";
  // Press and release of the secondary button are sent separately, and the menu's state is read
  // after the release.
  window.pointer(at->x, at->y, 1, true);
  window.pointer(at->x, at->y, 1, false);
  const ui::TextFieldMenuState menu = ui::load_text_field_menu_state();
  EXPECT_TRUE(menu.open);
  EXPECT_EQ(menu.menu_editor_id, field);
  window.frame(); // the frame's menu step shows the pop-up, sized to its items
  // The state above says that the menu should be open; the pop-up stack shows that ImGui really
  // has a window for it.
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow *popup = g.OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->Active);
  EXPECT_GE(popup->Size.x, 170.0f);

  // The key is put down directly in ImGui's input and is not lifted between the two frames.
  ImGui::GetIO().KeysDown[ImGuiKey_Escape] = true;
  window.frame();
  window.frame();
  EXPECT_FALSE(ui::load_text_field_menu_state().open);
  // Had Escape reached the dialog as well, it would have been cancelled and the queue would be
  // empty.
  EXPECT_EQ(window.editor->dialogs->queue.size(), 1u) << "Escape stays with the menu";
}

TEST(WindowChrome, CaptionButtonsActThroughTheWindowAndCloseEndsTheRun) {
  app_test::ChromeWindow window;
  // The clicks below mean nothing unless the editor draws the title bar itself.
  ASSERT_TRUE(window.editor->own_title_bar);
  window.frame();
  const float right = ImGui::GetIO().DisplaySize.x;
  // The buttons are 46 pixels wide and end at the right edge, so they start 138, 92 and 46 pixels
  // from it. Adding 23 hits the middle of the first two; for the last, -46 + 23 gives the -23 used
  // below.
  window.click(right - 138 + 23, 19, 0);
  EXPECT_EQ(window.controls.minimises, 1);
  window.click(right - 92 + 23, 19, 0);
  EXPECT_EQ(window.controls.maximised, true);
  EXPECT_FALSE(window.editor->close_requested);
  window.click(right - 23, 19, 0);
  EXPECT_TRUE(window.editor->close_requested) << "Close runs file.exit";
}

TEST(WindowChrome, AHiddenTitleBarOrFullScreenDrawsNoCaptionButtons) {
  for (const bool full_screen : {false, true}) {
    app_test::ChromeWindow window;
    if (full_screen)
      window.editor->screen_mode = "fullScreen";
    else
      window.editor->title_bar_shown = false;
    // A frame is drawn with the bar absent before the click, so no button from an earlier frame is
    // there to take it.
    window.frame();
    window.click(ImGui::GetIO().DisplaySize.x - 23, 19, 0);
    EXPECT_FALSE(window.editor->close_requested) << full_screen;
    // The same spot is clicked again with the bar shown. Without this second half, a click that
    // simply missed the button would pass the check above.
    window.editor->screen_mode = "standard";
    window.editor->title_bar_shown = true;
    window.frame();
    window.click(ImGui::GetIO().DisplaySize.x - 23, 19, 0);
    EXPECT_TRUE(window.editor->close_requested) << "shown again from the next frame";
  }
}

TEST(WindowChrome, ChromeCommandsOtherThanExitGoToTheEngine) {
  app_test::ChromeWindow window;
  // The name is unknown, so the engine's refusal has to come back as an error in the status
  // message instead of being lost.
  app::run_chrome_command(*window.editor, "no.suchCommand", "{}");
  EXPECT_TRUE(window.editor->status_is_error);
  EXPECT_NE(window.editor->status_message.find("no.suchCommand"), std::string::npos);
  EXPECT_FALSE(window.editor->close_requested);
}

TEST(WindowChrome, TheSwitchersThemeChoiceBecomesThePreferenceAndTheTitleFollowsIt) {
  app_test::ChromeWindow window;
  window.frame();
  // The input is built by hand to reach the switcher's callbacks without clicking through its
  // menu.
  const ui::TitleBarInput input = app::title_bar_input(*window.editor, window.state.chrome);
  ASSERT_TRUE(input.switcher);
  EXPECT_FALSE(input.active_document) << "no document open";
  EXPECT_EQ(input.switcher->current_workspace, "Essentials");
  // The choices are made between frames; the next frame has to carry the theme into both the
  // settings and the applied theme.
  input.switcher->set_theme(3);
  input.switcher->apply_workspace("Painting");
  window.frame();
  EXPECT_EQ(window.state.chrome.settings.theme, 3);
  EXPECT_EQ(window.state.chrome.applied_theme, 3);
  EXPECT_EQ(window.editor->workspace.current, "Painting");
}

TEST(WindowChrome, TheFirstFrameTakesTheStoredInterfaceLanguage) {
  // The language is read through free functions rather than from a window, so it outlives the
  // window that set it. Declared first, the scope ends after the windows are gone.
  const ui::LanguageScope restore(ui::english());
  {
    app_test::ChromeWindow window; // the preference record's default
    // The expected code is worked out from the stored setting, so the test does not depend on
    // which language the default leads to.
    const std::string stored =
        app::interface_settings(engine::preferences_json(window.editor->engine)).language;
    window.frame();
    EXPECT_EQ(ui::current_language().code, ui::resolve_language(stored).code) << stored;
  }
  app_test::ChromeWindow window;
  // Set before any frame of this window, so the first one already has to be in Japanese.
  ASSERT_TRUE(engine::set_preference_values(window.editor->engine, {{"interface.language", "ja"}}));
  window.frame();
  EXPECT_EQ(ui::current_language().code, "ja");
  EXPECT_EQ(ui::tr("Minimize"), "最小化");
}

TEST(WindowChrome, ALanguageSetWhileRunningAppliesOnTheNextFrameOnce) {
  const ui::LanguageScope restore(ui::english());
  app_test::ChromeWindow window;
  window.frame();
  // Drawing may ask for repaints too, so the count is compared with this starting point rather
  // than with zero.
  const int repaints = window.controls.repaints;
  auto set = engine::run_command(window.editor->engine, "prefs.set",
                                 {{"values", {{"interface.language", "de"}}}});
  ASSERT_TRUE(set) << set.error().display();
  // The sync is called directly to see its result. True means that the fonts have changed, so they
  // are uploaded before another frame is drawn.
  EXPECT_TRUE(app::sync_chrome_settings(*window.editor, window.state.chrome))
      << "a new language rebuilds the fonts";
  window.upload_fonts();
  EXPECT_EQ(ui::current_language().code, "de");
  EXPECT_EQ(ui::tr("Minimize"), "Minimieren");
  EXPECT_GT(window.controls.repaints, repaints);
  window.frame();
  // A sync that kept returning true would have the fonts rebuilt on every frame.
  EXPECT_FALSE(app::sync_chrome_settings(*window.editor, window.state.chrome))
      << "the same language is applied once";

  // Upper case must count as the same setting as "auto".
  set = engine::run_command(window.editor->engine, "prefs.set",
                            {{"values", {{"interface.language", "AUTO"}}}});
  ASSERT_TRUE(set) << set.error().display();
  window.frame();
  EXPECT_EQ(ui::current_language().code, ui::resolve_language("auto").code);
}

TEST(WindowChrome, TheFileDialogSpeaksTheInterfaceLanguageUnderTheSameIdentifiers) {
  const ui::LanguageScope restore(ui::english());
  app_test::ChromeWindow window;
  ASSERT_TRUE(engine::set_preference_values(window.editor->engine, {{"interface.language", "de"}}));
  app::DialogDescription description;
  description.starting_folder = testing::TempDir();
  app::in_window_facility(window.editor->dialogs)(description, [](app::DialogChoice) {});
  window.frame();
  ImGuiWindow *dialog = ImGui::FindWindowByName("###choose-file");
  ASSERT_NE(dialog, nullptr);
  // The visible title is translated, while the part after ### stays fixed and keeps the window's
  // identity.
  EXPECT_STREQ(dialog->Name, "Datei auswählen###choose-file");
  EXPECT_TRUE(find_widget(window, *dialog, dialog->GetID("###name")))
      << "the name field keeps its identifier in every language";
  EXPECT_EQ(ui::tr("No document open"), "Kein Dokument geöffnet");
}

TEST(WindowChrome, AMissingOrNonTextLanguageSettingIsAuto) {
  using nlohmann::json;
  // The trees cover an empty setting, a number and a JSON null before the one valid text.
  EXPECT_EQ(app::interface_settings(json()).language, "auto");
  EXPECT_EQ(app::interface_settings({{"interface", {{"language", 7}}}}).language, "auto");
  EXPECT_EQ(app::interface_settings({{"interface", {{"language", nullptr}}}}).language, "auto");
  EXPECT_EQ(app::interface_settings({{"interface", {{"language", "ja"}}}}).language, "ja");
}

TEST(WindowChrome, InterfaceSettingsKeepTheirDefaultsForMissingOrMistypedValues) {
  using nlohmann::json;
  const app::InterfaceSettings defaults;
  struct Case {
    json tree;
    bool system_title_bar, show_file_name;
    int font_step, mode, theme;
  };
  // The five values after each tree follow the fields' order. Null, an array and a number for
  // "interface" all give false, true, 1, 1, 1. Known names map to numbers: "large" to 3, "tiny" to
  // 0, "light" to 2, "pro" to 0. In the last row "yes" is no boolean, "huge" and "noSuchTheme" are
  // unknown, and the number 2 is not taken as mode 2, so the defaults hold.
  const Case cases[] = {
      {json(), false, true, 1, 1, 1},
      {json::array(), false, true, 1, 1, 1},
      {{{"interface", 7}}, false, true, 1, 1, 1},
      {{{"interface",
         {{"systemTitleBar", true},
          {"showFileNameInTitle", false},
          {"uiFontSize", "large"},
          {"appearanceMode", "light"},
          {"theme", "pro"}}}},
       true,
       false,
       3,
       2,
       0},
      {{{"interface", {{"uiFontSize", "tiny"}, {"appearanceMode", "auto"}}}}, false, true, 0, 0, 1},
      {{{"interface",
         {{"systemTitleBar", "yes"},
          {"uiFontSize", "huge"},
          {"appearanceMode", 2},
          {"theme", "noSuchTheme"}}}},
       false,
       true,
       1,
       1,
       1},
  };
  for (const Case &c : cases) {
    const app::InterfaceSettings got = app::interface_settings(c.tree);
    EXPECT_EQ(got.system_title_bar, c.system_title_bar) << c.tree;
    EXPECT_EQ(got.show_file_name, c.show_file_name) << c.tree;
    EXPECT_EQ(got.font_size_step, c.font_step) << c.tree;
    EXPECT_EQ(got.appearance_mode, c.mode) << c.tree;
    EXPECT_EQ(got.theme, c.theme) << c.tree;
  }
  // The number among the names is dropped, and the names around it keep their order.
  const auto favourites = app::interface_settings(
      {{"interface", {{"favoriteThemes", json::array({"pro", 3, "softDark"})}}}});
  EXPECT_EQ(favourites.favourite_themes, (std::vector<std::string>{"pro", "softDark"}));
}

TEST(WindowChrome, EdgesAndCornersOfAFramelessWindowAreResizeHandles) {
  using app::ResizeEdge;
  struct Case {
    int x, y;
    bool maximized;
    std::optional<ResizeEdge> edge;
  };
  // The pixels of an 800 x 600 window run from 0 to 799 and 0 to 599, and the handles are 6 pixels
  // deep. At the top, 5 is inside and 6 is not; at the right, 800 - 6 = 794 is inside and 793 is
  // not. Where two edges meet the corner wins. A maximised window has no handles, and -1 and 800
  // lie outside the window.
  const Case cases[] = {
      {0, 0, false, ResizeEdge::TopLeft},
      {799, 0, false, ResizeEdge::TopRight},
      {0, 599, false, ResizeEdge::BottomLeft},
      {799, 599, false, ResizeEdge::BottomRight},
      {400, 5, false, ResizeEdge::Top},
      {400, 6, false, std::nullopt},
      {400, 594, false, ResizeEdge::Bottom},
      {5, 300, false, ResizeEdge::Left},
      {794, 300, false, ResizeEdge::Right},
      {793, 300, false, std::nullopt},
      {0, 0, true, std::nullopt},
      {-1, 300, false, std::nullopt},
      {800, 300, false, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(app::resize_edge_at(c.x, c.y, 800, 600, c.maximized), c.edge)
        << c.x << "," << c.y << (c.maximized ? " maximised" : "");
}

} // namespace
