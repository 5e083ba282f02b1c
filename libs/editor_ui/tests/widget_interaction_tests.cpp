// Widgets driven through real ImGui frames: clicks, drags and keys go in, the values and
// requests that come out are checked.

#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/font_plugins.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/props_section.hpp"
#include "editor_ui/slider.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/title_bar.hpp"
#include "editor_ui/translate.hpp"

#include "fake_window.hpp"
#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

// The three caption buttons share the right 138 points, 46 each, so their centres lie 23, 69 and
// 115 points from the right edge. The clicks below use these offsets, and 19 is half of the bar's
// 38-point height. A change to the button width or the order of the buttons moves all three
// positions.
TEST(TitleBarFrames, CaptionButtonsActAndTheDragAreaFollowsTheFreeSpan) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  std::vector<std::string> commands;
  TitleBarInput input;
  input.custom_title_bar = true;
  // The callback flattens id and parameters into one string, so a single comparison checks both
  // the command and the empty parameter object sent with it.
  input.run_command = [&](std::string_view id, std::string_view params) {
    commands.push_back(std::string(id) + " " + std::string(params));
  };
  const auto draw = [&] { title_bar(input, window); };
  // Studio: 38 points high; the buttons fill the right 138 points of the 1000-point window.
  harness.click(1000 - 23, 19, draw);
  EXPECT_EQ(commands, std::vector<std::string>{"file.exit {}"});
  harness.click(1000 - 69, 19, draw);
  EXPECT_EQ(window.maximize_requests, std::vector<bool>{true});
  // The state is set by hand to stand for a window that has become maximized. The same button then
  // has to request false, so the request is the opposite of the present state and not a fixed
  // true.
  window.maximized = true;
  harness.click(1000 - 69, 19, draw);
  EXPECT_EQ(window.maximize_requests, (std::vector<bool>{true, false}));
  harness.click(1000 - 115, 19, draw);
  EXPECT_EQ(window.minimizes, 1);
  // Dragging the free part starts a system move.
  harness.move_to(300, 19);
  // A frame with the pointer at rest comes before the press, so the drag starts from a position
  // the bar has already seen. The move of 40 points right and 6 down then happens with the button
  // held.
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  harness.move_to(340, 25);
  harness.frame(draw);
  harness.press(false);
  harness.frame(draw);
  // A lower bound is enough here: the count depends on how many frames of one drag ask for the
  // move, and the test does not fix that number.
  EXPECT_GE(window.moves, 1);
}

// Two windows each draw a section under the key "quick". The click lands in the first window
// alone, yet both report closed afterwards, which shows that the fold state belongs to the key and
// not to the window or the widget's id.
TEST(PropsSectionFrames, ClickingFoldsEverySectionWithThatKey) {
  ui_test::FrameHarness harness;
  // Each flag keeps what props_section returned in the latest frame: true while the section is
  // open and its contents should be drawn.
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

// The first click checks the mapping from position to value, the second the reset. The reset value
// 100 differs from the 25 that a plain click at this spot gives, so the two outcomes cannot be
// confused.
TEST(SliderFrames, ClickSetsThroughThePowerCurveAndDoubleClickResets) {
  ui_test::FrameHarness harness;
  float value = 0;
  SliderOptions options;
  options.power = 2.0f;
  options.reset = 100.0f;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(228, 100));
    // Zero padding puts the track at the window's left edge with the full 228 points, which the
    // click position relies on. It must be pushed before Begin, where ImGui reads a window's
    // padding.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("track", nullptr, ImGuiWindowFlags_NoDecoration);
    (void)slider_track(value, {0, 100}, nullptr, options);
    ImGui::End();
    ImGui::PopStyleVar();
  };
  // The 228-point track runs from 7 to 221: its middle is 114.
  harness.click(114, 9, draw);
  // The click is at (114 - 7) / (221 - 7) = 0.5 of the track. With power 2 this gives 0.5 squared,
  // or 0.25 of the range 0 to 100, so 25 and not the 50 of a linear slider.
  EXPECT_NEAR(value, 25.0f, 0.01f);
  harness.click(114, 9, draw); // within 0.5 s of the first click
  EXPECT_EQ(value, 100.0f);
}

// A press on the row's label starts a relative drag: the value moves from where it stood by the
// pointer's travel, and 200 points of travel cover the whole range.
TEST(SliderFrames, DraggingTheRowsLabelScrubsTheValueWithinItsRange) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  float value = 50;
  Response last;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
    last = slider_row("Opacity", value, {0, 100}, "%", nullptr, {});
    ImGui::End();
    ImGui::PopStyleVar();
  };
  harness.move_to(10, 6);
  // ImGui finds the hovered window at the start of a frame among the windows it already knows.
  // Without this first frame the press would come before the row's window exists and would grab
  // nothing.
  harness.frame(draw);
  harness.press(true);
  harness.frame(draw);
  harness.move_to(50, 6); // 40 points right: 40 two-hundredths of the range
  harness.frame(draw);
  // 40 / 200 of a range of 100 is 20, added to the starting 50.
  EXPECT_NEAR(value, 70.0f, 0.01f);
  EXPECT_TRUE(last.changed);
  harness.move_to(400, 6);
  harness.frame(draw);
  // The pointer is now 390 points from the press, which would add 195 and give 245, so the value
  // is clamped. The pointer has also left the 300-point window, and the drag goes on because the
  // press began on the label.
  EXPECT_EQ(value, 100.0f) << "held at the range's end";
  harness.press(false);
  harness.frame(draw);
}

TEST(DialogFrames, BodiesNormaliseTheirFormsAndMessagesFallBack) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  const DialogEnvironment env;
  // Draws one dialog body for one frame and returns the working form with the result. The work
  // copy starts equal to the form, so any difference in the returned object was written by the
  // body itself without input.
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
      // The context lives only inside the frame's lambda, so the result has to be copied out
      // before it ends.
      result = ctx.result;
      ImGui::End();
    });
    return std::make_pair(work, result);
  };
  // The comparison is on the whole object: the two missing keys get their defaults, and an
  // additional key would fail the test as well.
  EXPECT_EQ(run(DialogKind::Form, {{"__insertStop", true}}).first,
            (nlohmann::json{{"__insertStop", true}, {"message", ""}, {"allowContinue", false}}));
  // "red" is a string but not an accepted guide colour, so the body replaces it with "cyan" in the
  // working form.
  EXPECT_EQ(run(DialogKind::Form, {{"__newGuide", true}, {"color", "red"}}).first["color"], "cyan");
  // The neutral-fill box of a mode without a neutral colour keeps the form's value.
  const auto hue =
      run(DialogKind::Form, {{"__newLayer", true}, {"mode", "Hue"}, {"fillNeutral", true}});
  EXPECT_EQ(hue.first["fillNeutral"], true);
  EXPECT_FALSE(hue.first.contains("color")); // the label menu writes only a choice
  EXPECT_EQ(run(DialogKind::Form, {{"__filter", true}, {"__command", "edit.colorSettings"}})
                .first["__note"],
            "");
  EXPECT_EQ(run(DialogKind::Form, {{"__duplicateLayer", true}, {"destination", 2.0}})
                .first["destination"],
            2.0);
  EXPECT_EQ(run(DialogKind::About, {{"tab", "Models"}}).first["tab"], "Models"); // shown as "about"
  // An empty object has no message text at all. The body still has to draw, and without a click or
  // key the dialog stays open.
  EXPECT_EQ(run(DialogKind::Message, nlohmann::json::object()).second, DialogResult::Undecided);
  // A fill form with contents "contentAware" gains no key until the box is toggled.
  const auto fill = run(DialogKind::Form, {{"__fill", true}, {"contents", "contentAware"}}).first;
  EXPECT_FALSE(fill.contains("colorAdaptation"));
  EXPECT_FALSE(fill.contains("mode")); // the blending rows write only what the user changes
  EXPECT_FALSE(fill.contains("opacity"));
  EXPECT_EQ(layer_blend_mode_choices().front().first, "Normal");
  EXPECT_EQ(layer_blend_mode_choices().size(), 33u);
}

// Load Files into Stack, the crop presets and Save for Web / print are drawn by the window's
// other parts; the host hands them the form and its token, and the title and buttons stay.
TEST(DialogFrames, HostedBodiesGetTheFormAndTheHostsToken) {
  // Each hosted callback logs its name and the token it received, so one comparison at the end
  // checks which callback ran, in what order and with which token.
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  DialogEnvironment env;
  std::vector<std::pair<std::string, const void *>> calls;
  env.hosted_bodies.load_stack = [&](nlohmann::json &form, const void *token) {
    calls.emplace_back("loadStack", token);
    // Writing into the form shows that the callback works on the dialog's own working form: the
    // value must come back from run.
    form["use"] = "folder";
  };
  // The crop callback takes no token, so a null pointer is logged in its place.
  env.hosted_bodies.crop_preset = [&](nlohmann::json &) { calls.emplace_back("crop", nullptr); };
  env.hosted_bodies.web_or_print.save_for_web = [&](nlohmann::json &, const void *token) {
    calls.emplace_back("web", token);
  };
  env.hosted_bodies.web_or_print.print = [&](nlohmann::json &, const void *token) {
    calls.emplace_back("print", token);
  };
  // Only the address of this variable matters. It serves as the token, and the test checks that
  // the same pointer arrives in the callbacks.
  const int host = 0;
  const auto run = [&](nlohmann::json form, const DialogEnvironment &with) {
    nlohmann::json work = form;
    harness.frame([&] {
      ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      DialogBodyContext ctx;
      ctx.form = &form;
      ctx.work_form = &work;
      ctx.title = "t";
      ctx.env = &with;
      ctx.host_token = &host;
      (void)dialog_body(ctx);
      ImGui::End();
    });
    return work;
  };
  EXPECT_EQ(run({{"__loadStack", true}}, env)["use"], "folder");
  (void)run({{"__cropPresetDelete", true}}, env);
  (void)run({{"__web", true}}, env);
  (void)run({{"__print", true}}, env);
  (void)run({{"__print", true}, {"__web", false}}, env); // both markers: Save for Web
  // The last entry belongs to the form with both markers. Its "__web" is false and still selects
  // Save for Web, so the presence of the key decides and not its value.
  const std::vector<std::pair<std::string, const void *>> expected = {
      {"loadStack", &host}, {"crop", nullptr}, {"web", &host}, {"print", &host}, {"web", &host}};
  EXPECT_EQ(calls, expected);
  const DialogEnvironment without;
  // With no callbacks set the body must neither call an empty function nor add keys, so the form
  // comes back as it went in.
  EXPECT_EQ(run({{"__loadStack", true}}, without), (nlohmann::json{{"__loadStack", true}}));
}

} // namespace
} // namespace ui

#include "editor_ui/fonts.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/text_field.hpp"

namespace ui {
namespace {

// The return value tells whether the language really changed. The second and third calls name the
// language in use, "DE" matching "de" without regard to case, so after three calls there is one
// repaint request.
TEST(LanguageFrames, ApplyingTheSameLanguageRebuildsTheFontsOnce) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  EXPECT_TRUE(apply_language("de", window));
  EXPECT_FALSE(apply_language("de", window));
  EXPECT_FALSE(apply_language("DE", window));
  EXPECT_EQ(window.repaints, 1);
  EXPECT_EQ(current_language().code, "de");
  EXPECT_TRUE(apply_language("fr", window));
}

TEST(FontFrames, SizeStepsScaleFromTheBaseWithoutCompounding) {
  ui_test::FrameHarness harness;
  ImFont *body = ui_font(FontFamily::Proportional, 12.5f);
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->FontSize, 12.5f);
  set_ui_font_size_step(3);
  EXPECT_FLOAT_EQ(ui_font_draw_size(body), 12.5f * 4 / 3);
  // Step 3 is set a second time before going back to 1. If each step multiplied the present size,
  // 12.5 would have grown to about 22.2 here and step 1 would leave it there.
  set_ui_font_size_step(3);
  set_ui_font_size_step(1);
  EXPECT_FLOAT_EQ(ui_font_draw_size(body), 12.5f);
  set_ui_font_size_step(0);
  EXPECT_FLOAT_EQ(ui_font_draw_size(ui_font(FontFamily::Semibold, 15)), 15.0f * 5 / 6);
}

TEST(FontFrames, RegisteredFontsScaleFromTheBaseTheWindowFirstRecorded) {
  ui_test::FrameHarness harness;
  FontDefinitions defs;
  // Missing font data is reported by an empty result and leaves the definitions untouched.
  EXPECT_FALSE(register_builtin_font(defs, "Absent", std::nullopt));
  EXPECT_TRUE(defs.empty());
  // Three bytes are no usable font, yet registering accepts them: this step stores the data and
  // does not parse it.
  EXPECT_EQ(register_builtin_font(defs, "Tiny", std::vector<std::uint8_t>{1, 2, 3}), "Tiny");
  FontData &tiny = defs.at("Tiny");
  EXPECT_EQ(tiny.bytes->size(), 3u);
  EXPECT_EQ(tiny.scale, 1.0f);
  EXPECT_EQ(tiny.y_offset, 0.0f);
  // The change comes before the first scaling, so 2.0 becomes the base. Later calls start from
  // that base although tiny.scale already holds the scaled 2.67; otherwise the second call would
  // give about 3.56.
  tiny.scale = 2.0f; // drawn larger of its own
  set_ui_font_size_step(3);
  scale_font_for_step("Tiny", tiny);
  EXPECT_FLOAT_EQ(tiny.scale, 2.0f * 4 / 3);
  scale_font_for_step("Tiny", tiny);
  EXPECT_FLOAT_EQ(tiny.scale, 2.0f * 4 / 3) << "scaling again starts from the base";
  set_ui_font_size_step(0);
  scale_font_for_step("Tiny", tiny);
  EXPECT_FLOAT_EQ(tiny.scale, 2.0f * 5 / 6);
}

// The field is limited to six characters and starts with five. One more is accepted and the next
// is dropped without replacing or shifting the text. The second half checks how Escape is split
// between the menu and the editor.
TEST(TextFieldFrames, EditsRespectTheCharacterLimitAndEscapeOnlyClosesTheMenu) {
  ui_test::FrameHarness harness;
  std::string hex = "ff00a";
  Response last;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoDecoration);
    last = styled_text_field("hex", hex, "", 64, true, 6);
    ImGui::End();
  };
  harness.click(30, 20, draw);
  ImGui::GetIO().AddInputCharacter('b');
  harness.frame(draw);
  EXPECT_EQ(hex.size(), 6u); // the sixth character goes in
  ImGui::GetIO().AddInputCharacter('c');
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(hex.size(), 6u); // the seventh is refused
  EXPECT_EQ(hex.find('c'), std::string::npos);
  // The open menu is faked by storing its state directly, so no right-press or popup is needed to
  // reach the Escape handling.
  TextFieldMenuState open;
  open.open = true;
  store_text_field_menu_state(open);
  harness.key(ImGuiKey_Escape);
  // The hook has to run after the key goes down and before the next frame reads it. It closes the
  // menu and clears the key, because ImGui's text input treats Escape as a request to revert the
  // edit.
  text_field_menu_input_hook();
  EXPECT_FALSE(load_text_field_menu_state().open);
  EXPECT_FALSE(ImGui::GetIO().KeysDown[ImGuiKey_Escape]);
}

} // namespace
} // namespace ui

#include "editor_ui/widgets.hpp"

namespace ui {
namespace {

// Drawing a text notes its characters, and fallback_fonts_frame, called after the frame, looks for
// a system font for those the atlas lacks. It returns true in the call that rebuilt the atlas, and
// the test needs a system font with Armenian letters.
TEST(FontFrames, ShownCharactersTheAtlasLacksGetASystemFont) {
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  const auto draw = [] {
    ImGui::Begin("tabs");
    (void)tab_button("\xD4\xB1\xD5\xA2", false); // Armenian, outside the interface fonts' ranges
    ImGui::End();
  };
  ImFont *body = ui_font(FontFamily::Proportional, 12.5f);
  EXPECT_EQ(body->FindGlyphNoFallback(0x0531), nullptr);
  bool rebuilt = false;
  // The search may need several frames, so the loop allows up to four and stops at the first
  // rebuild.
  for (int i = 0; i < 4 && !rebuilt; ++i) {
    harness.frame(draw);
    rebuilt = fallback_fonts_frame(window);
  }
  // The earlier sink is put back before the assertion, because a failing ASSERT leaves the test at
  // once and the silent sink would stay in place for later tests.
  set_log_sink(saved);
  ASSERT_TRUE(rebuilt);
  unsigned char *pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels makes ImGui build the atlas if it is not built yet. The glyph lookups
  // below need a built atlas.
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // The font is looked up again by family and size, because body was fetched before the rebuild.
  // The two lookups use the two letters of the tab text, U+0531 and U+0562, in two families, so
  // the fallback has to reach both.
  EXPECT_NE(ui_font(FontFamily::Proportional, 12.5f)->FindGlyphNoFallback(0x0531), nullptr);
  EXPECT_NE(ui_font(FontFamily::Semibold, 15.0f)->FindGlyphNoFallback(0x0562), nullptr);
  EXPECT_GE(window.repaints, 1);
  harness.frame(draw);
  EXPECT_FALSE(fallback_fonts_frame(window)); // covered now: nothing more to do
}

// Here the test never calls the fallback search or the rescaling itself: once installed, the
// plug-ins do both as part of harness.frame. The rebuild is therefore read through a flag that is
// cleared when taken.
TEST(FontFrames, PluginsRescaleAndLoadFallbacksAfterEachFrame) {
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  install_font_plugins(ImGui::GetCurrentContext(), window);
  const auto draw = [] {
    ImGui::Begin("tabs");
    (void)tab_button("\xD4\xB1\xD5\xA2", false); // Armenian
    ImGui::End();
  };
  bool rebuilt = false;
  for (int i = 0; i < 4 && !rebuilt; ++i) {
    harness.frame(draw);
    rebuilt = take_font_atlas_rebuilt();
  }
  EXPECT_TRUE(rebuilt);
  EXPECT_FALSE(take_font_atlas_rebuilt()); // reported once
  unsigned char *pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // The preferences write a new step; the size plug-in rescales after the next frame.
  window_memory().font_size_step = 3;
  harness.frame(draw);
  // Scale multiplies the font's own size, so step 3 shows up as 4/3 while FontSize keeps the base
  // value.
  EXPECT_FLOAT_EQ(ui_font(FontFamily::Proportional, 12.5f)->Scale, 4.0f / 3);
  set_log_sink(saved);
}

// However the Hangul text reaches the screen (the kit's widgets, a translated text, a filled
// template, the plug-in after each rendered frame), the search asks for another frame at once.
TEST(FontFrames, HangulShownAsksForAnotherFrameSoon) {
  const std::string hangul = "\xED\x95\x9C\xEA\xB8\x80";
  const std::vector<std::pair<const char *, std::function<void()>>> ways = {
      {"kit tab", [&] { (void)tab_button(hangul, false); }},
      {"translated", [&] { ImGui::TextUnformatted(std::string(tr(hangul)).c_str()); }},
      {"filled", [&] {
         ImGui::TextUnformatted(fill_placeholders("Layer {name}", {{"name", hangul}}).c_str());
       }}};
  // Two passes over three ways make six cases. Each has its own harness and window, so a repaint
  // request counted in one case cannot satisfy the next.
  for (const bool plugin : {false, true})
    for (const auto &[name, show] : ways) {
      SCOPED_TRACE(::testing::Message() << name << (plugin ? ", plug-in" : ""));
      const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
      ui_test::FrameHarness harness;
      ui_test::FakeWindow window;
      if (plugin)
        install_font_plugins(ImGui::GetCurrentContext(), window);
      const auto draw = [&] {
        ImGui::Begin("hangul");
        show();
        ImGui::End();
      };
      int frames = 0;
      // The loop ends at the first repaint request. The cap of 30 only stops a failing case from
      // running on; the real demand is the check below that three frames were enough.
      for (; frames < 30 && window.repaints == 0; ++frames) {
        harness.frame(draw);
        // With the plug-in installed the search already runs within the frame, so calling it here
        // as well would hide a plug-in that does nothing.
        if (!plugin)
          (void)fallback_fonts_frame(window);
      }
      set_log_sink(saved);
      EXPECT_GE(window.repaints, 1);
      EXPECT_LE(frames, 3);
    }
}

// U+10330 and U+1F600 both lie above U+FFFF. Such characters must be skipped quietly: no rebuild,
// and no log line about a failed search, which is why this sink collects lines and does not drop
// them.
TEST(FontFrames, CharactersAboveTheBasicPlaneLoadNoFont) {
  std::vector<std::string> lines;
  const LogSink saved =
      set_log_sink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  const auto draw = [] {
    ImGui::Begin("tabs");
    (void)tab_button("\xF0\x90\x8C\xB0\xF0\x9F\x98\x80", false); // Gothic, emoji
    ImGui::End();
  };
  bool rebuilt = false;
  for (int i = 0; i < 4; ++i) {
    harness.frame(draw);
    // The call stands left of the operator so that it runs in all four frames. With the operands
    // swapped, the first true would short-circuit the later calls.
    rebuilt = fallback_fonts_frame(window) || rebuilt;
  }
  // The sink holds a reference to lines, so it has to be replaced before the test ends and lines
  // is destroyed.
  set_log_sink(saved);
  EXPECT_FALSE(rebuilt);
  // lines.front() would be invalid on an empty vector, but the message is evaluated only when the
  // expectation fails, and then there is at least one line.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(FontFrames, TranslatedAndFilledTextsDrawnByAnyWidgetAreSearchedToo) {
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  ui_test::FrameHarness harness;
  ui_test::FakeWindow window;
  // A layer name filled into a template and drawn by a plain ImGui label, not the kit.
  const std::string name = "\xD4\xB3\xD5\xA1";               // Armenian
  (void)fill_placeholders("Layer {name}", {{"name", name}}); // outside a frame: not noted
  // A template filled between frames leaves nothing to search for, so the rebuild further down can
  // come only from the text filled inside a frame.
  EXPECT_FALSE(fallback_fonts_frame(window));
  const auto draw = [&] {
    ImGui::Begin("plain");
    ImGui::TextUnformatted(fill_placeholders("Layer {name}", {{"name", name}}).c_str());
    ImGui::End();
  };
  bool rebuilt = false;
  for (int i = 0; i < 4 && !rebuilt; ++i) {
    harness.frame(draw);
    rebuilt = fallback_fonts_frame(window);
  }
  set_log_sink(saved);
  ASSERT_TRUE(rebuilt);
  unsigned char *pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  EXPECT_NE(ui_font(FontFamily::Proportional, 12.5f)->FindGlyphNoFallback(0x0533), nullptr);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// Fields add their ids to the window memory as they are drawn, and dialog_tab_cycle picks the
// neighbour of the focused one. It has to come after the last field, when the list is complete,
// and it returns the id it moves to.
TEST(DialogFrames, TabStepsMoveFocusThroughTheRegisteredFields) {
  ui_test::FrameHarness harness;
  std::string a = "one", b = "two", c = "three";
  int step = 0;
  std::optional<unsigned> target;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoDecoration);
    WindowMemory &memory = window_memory();
    // The list is emptied in each frame before the fields register again. Otherwise three fields
    // would leave six entries after two frames, and the steps would run through stale duplicates.
    memory.tab_stops.clear();
    memory.collect_tab_stops = true;
    (void)styled_text_field("a", a, "", 100, false, std::nullopt);
    (void)styled_text_field("b", b, "", 100, false, std::nullopt);
    (void)styled_text_field("c", c, "", 100, false, std::nullopt);
    target = dialog_tab_cycle(step);
    ImGui::End();
  };
  harness.frame(draw);
  ASSERT_EQ(window_memory().tab_stops.size(), 3u);
  // A copy is needed, since every later frame clears and refills the list in the window memory.
  const std::vector<unsigned> stops = window_memory().tab_stops;
  step = 1; // nothing focused: the first field
  harness.frame(draw);
  EXPECT_EQ(target, stops[0]);
  // The step goes back to zero so that the focus moves once. The frames that follow give ImGui
  // time to turn the focus request into an active text field.
  step = 0;
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(ImGui::GetActiveID(), stops[0]);
  step = -1; // from the first back to the last
  harness.frame(draw);
  // One step back from index 0 wraps to index 2, the last of the three fields.
  EXPECT_EQ(target, stops[2]);
  step = 0;
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(ImGui::GetActiveID(), stops[2]);
}

} // namespace
} // namespace ui

#include "editor_ui/combo.hpp"
#include "editor_ui/status_bar.hpp"
#include "editor_ui/status_readouts.hpp"

#include <doc/document.hpp>

namespace ui {
namespace {

// The popup opens on the press and not on the release, so press, slide and release can be one
// gesture. While the button is held the entry under the pointer is only a preview, and the release
// commits it.
TEST(ComboFrames, OnePressOpensTheListAndItsReleaseOverAChoiceTakesIt) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  std::string value = "a";
  ComboOutcome<std::string> last;
  const std::vector<ChoiceItem> items = {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("combo", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    last = combo_choice("letters", value, items, 120, false);
    ImGui::End();
  };
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  harness.move_to(30, 15);
  harness.frame(draw);
  harness.frame(draw); // an auto-sized window takes its size on its second frame
  harness.press(true);
  harness.frame(draw);
  harness.frame(draw);
  ASSERT_EQ(g.OpenPopupStack.Size, 1) << "open on the press";
  harness.frame(draw);
  // Still pressed: walk down the list until Gamma is under the pointer.
  float y = 20;
  for (; y < 200 && last.preview != std::optional<std::string>("c"); y += 2) {
    harness.move_to(30, y);
    harness.frame(draw);
  }
  // The loop has already added 2 to y after the frame that first showed Gamma, so the pointer
  // moves 7 points further down in all, away from the row's upper edge.
  harness.move_to(30, y + 5); // into the middle of its row
  harness.frame(draw);
  ASSERT_EQ(last.preview, std::optional<std::string>("c"));
  EXPECT_EQ(value, "a") << "nothing is taken while the press lasts";
  harness.press(false);
  harness.frame(draw);
  EXPECT_EQ(value, "c");
  EXPECT_EQ(last.changes, std::vector<std::string>{"c"});
  harness.frame(draw);
  EXPECT_EQ(g.OpenPopupStack.Size, 0) << "the choice closes the list";

  // A press on the button of the open list closes it.
  harness.click(30, 15, draw);
  // The press on the button of the open list must not close and reopen it in one go, which is why
  // the open state is asserted before the second click.
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  harness.click(30, 15, draw);
  EXPECT_EQ(g.OpenPopupStack.Size, 0);
  EXPECT_EQ(value, "c");
}

TEST(ComboFrames, TypingInTheOpenListFindsChoicesByTheirInitials) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  std::string value = "a";
  // Changes are gathered over all frames, because each call returns those of its own frame and the
  // keys below arrive in separate frames.
  std::vector<std::string> changes;
  const std::vector<ChoiceItem> items = {
      {"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}, {"d", "Blue"}};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("typed combo", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    // The loop binds to a member of the returned temporary, which keeps the whole outcome alive
    // until the loop ends, so its strings can be moved out.
    for (auto &v : combo_choice("typed", value, items, 120, false).changes)
      changes.push_back(std::move(v));
    ImGui::End();
  };
  const ImGuiContext &g = *ImGui::GetCurrentContext();
  harness.move_to(30, 15);
  harness.frame(draw);
  harness.frame(draw);
  harness.click(30, 15, draw);
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  const auto type = [&](char c) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    harness.frame(draw);
  };
  type('b');
  type('b'); // the same initial again: the next choice starting with it
  type('b'); // and round to the first one
  // With Beta and Blue as the choices starting with b, the three keys pick Beta, then Blue, then
  // Beta again. Each key takes its choice at once, without Enter.
  EXPECT_EQ(changes, (std::vector<std::string>{"b", "d", "b"}));
  for (int frame = 0; frame < 70; ++frame) // over a second: the next key starts a new search
    harness.frame(draw);
  // A new search begins after the current choice: from Beta the next b is Blue. The e then extends
  // the search to "be", which only Beta matches.
  type('b');
  EXPECT_EQ(value, "d");
  type('e'); // "be", typed quickly, finds Beta
  EXPECT_EQ(value, "b");
  EXPECT_EQ(g.OpenPopupStack.Size, 1) << "typing keeps the list open";
  harness.key(ImGuiKey_Enter);
  harness.frame(draw);
  harness.frame(draw);
  EXPECT_EQ(g.OpenPopupStack.Size, 0) << "Enter closes the list";
  EXPECT_EQ(value, "b");
}

// Pro draws the document readouts and never calls the callback for the window's own items, while
// Classic calls it once. The counter tells the two paths apart, even with no document open.
TEST(StatusBarFrames, TheProThemesShowTheReadoutsInAnEighteenPointBar) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  for (const Theme theme : {Theme::Pro, Theme::Classic}) {
    apply_theme(theme);
    int own_items_drawn = 0;
    float bar_height = 0;
    StatusInput nothing_open;
    harness.frame([&] {
      ImGui::Begin("status");
      const float top = ImGui::GetCursorPosY();
      status_bar(nothing_open, [&] {
        ++own_items_drawn;
        ImGui::TextUnformatted("own item");
      });
      // ImGui moves the cursor by the item's height plus the item spacing, so the spacing is
      // subtracted to leave the bar's own height.
      bar_height = ImGui::GetCursorPosY() - top - ImGui::GetStyle().ItemSpacing.y;
      ImGui::End();
    });
    if (theme == Theme::Pro) {
      EXPECT_EQ(own_items_drawn, 0);
      EXPECT_FLOAT_EQ(bar_height, kCompactStatusBarHeight);
    } else {
      EXPECT_EQ(own_items_drawn, 1) << "the other themes draw the window's own items";
    }
  }
  // The loop leaves Classic applied. Studio is put back because the title bar test above clicks by
  // Studio's 38-point height without choosing a theme itself.
  apply_theme(Theme::Studio);
}

TEST(ComboFrames, AClickOnTheButtonGivesItTheKeyboard) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  std::uint64_t key = 1;
  ImGuiID button = 0;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("keyed combo", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::Button("before");
    (void)combo_choice_bool("keyed", key, {{1, "One"}, {2, "Two"}}, 120, true);
    // This repeats the id path of the combo's button: the label pushed as an id, then "##combo".
    // It has to follow any change in how the combo forms its ids.
    ImGui::PushID("keyed");
    button = ImGui::GetID("##combo");
    ImGui::PopID();
    ImGui::End();
  };
  harness.move_to(200, 200);
  harness.frame(draw);
  harness.frame(draw);
  // The button must not have the focus beforehand, or the final check would pass without the click
  // doing anything.
  ASSERT_NE(ImGui::GetFocusID(), button);
  const ImGuiWindow *window = ImGui::FindWindowByName("keyed combo");
  ASSERT_NE(window, nullptr);
  // The combo box is the second row: below the "before" button.
  const float y = window->DC.CursorStartPos.y + ImGui::GetFrameHeightWithSpacing() + 5;
  harness.click(30, y, draw);
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1) << "the click opens the list";
  // While the list is open the focus lies in the popup's window, so the global focus id cannot be
  // used. The window's own memory of its last focused item, on the main layer, is checked instead.
  EXPECT_EQ(window->NavLastIds[0], button) << "the button keeps the focus behind its list";
  harness.click(30, y, draw); // closes the list; the keyboard stays with the button
  harness.frame(draw);
  EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
  EXPECT_EQ(ImGui::GetFocusID(), button);
  EXPECT_EQ(key, 1u);
}

// The menu cannot show a picker itself. Choosing "custom" leaves a request in the form under
// "__pickColor", naming the field that is to receive the colour.
TEST(DialogFrames, ChoosingACustomGuideColourAsksForThePicker) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  std::string color = "cyan";
  nlohmann::json form = nlohmann::json::object();
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("guide", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    guide_color_menu(color, form);
    ImGui::End();
  };
  harness.frame(draw);
  EXPECT_FALSE(form.contains("__pickColor"));
  harness.click(30, 15, draw); // opens the menu
  // Both letters arrive in one frame and form the search "cu". The starting value "cyan" shares
  // the first letter, so the second one settles the choice.
  ImGui::GetIO().AddInputCharacter('c');
  ImGui::GetIO().AddInputCharacter('u');
  harness.frame(draw);
  EXPECT_EQ(color, "custom");
  ASSERT_TRUE(form.contains("__pickColor"));
  EXPECT_EQ(form["__pickColor"]["field"], "customColor");
}

// Every body and widget drawn for a few frames in every look: nothing may assert, and the
// forms gain only the keys their bodies write on their own.
TEST(DialogFrames, EveryBodyAndWidgetDrawsInEveryLook) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  DialogEnvironment env;
  env.document_names = {"one.velmar", "two.velmar"};
  const std::vector<nlohmann::json> forms = {
      {{"__fill", true}, {"contents", "pattern"}},
      {{"__patternFill", true}, {"scale", 5000}},
      {{"__stroke", true}, {"location", 3}},
      {{"__newLayer", true}, {"mode", "Bogus"}},
      {{"__duplicateLayer", true}, {"destination", "new"}},
      {{"__rasterize", true}},
      {{"__insertStop", true}},
      {{"__resetAllTools", true}},
      {{"__newBrushPreset", true}},
      {{"__colorPicker", true}, {"__webOnly", true}},
      {{"__export", true}},
      {{"__newGuide", true}, {"__error", "Enter a position"}},
      {{"__guideLayout", true}}};
  doc::Document document =
      doc::new_document("d", 640, 480, color::ColorMode::Rgb, color::SampleFormat::U16);
  std::string readout = "profile";
  float zoom = 1.5f;
  bool fit = true;
  for (const Theme theme : {Theme::Pro, Theme::Classic, Theme::Studio}) {
    apply_theme(theme);
    for (const nlohmann::json &form : forms) {
      // The working copy is new for each form and theme but kept over its three frames, so the
      // later frames read what the body wrote in the first.
      nlohmann::json work = form;
      for (int f = 0; f < 3; ++f)
        harness.frame([&] {
          ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
          DialogBodyContext ctx;
          ctx.kind = DialogKind::Form;
          ctx.form = &form;
          ctx.work_form = &work;
          ctx.title = "Dialog";
          ctx.env = &env;
          ctx.enter_allowed = true;
          (void)dialog_body(ctx);
          ImGui::End();
        });
      EXPECT_TRUE(work.is_object());
    }
    for (int f = 0; f < 3; ++f)
      harness.frame([&] {
        ImGui::Begin("widgets");
        const Palette p = theme_palette();
        (void)toggle_switch(f % 2 == 0, p.accent, p.field_bg, p.control_border, p.text, p.text_weak,
                            p.bevel, "Snap");
        section_heading("Location");
        paint_checkerboard({10, 10, 40, 30}, 8);
        float value = 50;
        const std::vector<Rgba> hue = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
        (void)slider_row("Opacity", value, {0, 100}, "%", nullptr, {});
        (void)slider_row("Hue", value, {0, 100}, "", &hue, {});
        float angle = 179;
        (void)angle_row("Angle:", angle, {-180, 180});
        // The key 7 matches neither choice, so the closed combo has to draw with no entry
        // selected.
        std::uint64_t key = 7;
        (void)combo_choice_bool("keyed", key, {{1, "One"}, {2, "Two"}}, 120, true);
        StatusInput status;
        status.active_document = &document;
        status.status_readout = &readout;
        status.zoom = &zoom;
        status.fit = &fit;
        status.image_width = 640;
        status.image_height = 480;
        status.status_text = "Couldn't save";
        status_readouts(status);
        // A default StatusInput has no document and none of the zoom, fit or readout values set,
        // and the readouts have to draw without them.
        StatusInput nothing;
        status_readouts(nothing);
        ImGui::End();
      });
  }
  EXPECT_EQ(readout, "profile");
  EXPECT_TRUE(fit); // nothing typed into the zoom field
}

} // namespace
} // namespace ui
