// The window's monitor readings on their way to the engine's "monitorStatus" and into the Color
// Settings dialog's note.

#include "chrome_window.hpp"

#include "window/monitor_report.hpp"

#include "editor_ui/language.hpp"
#include "editor_ui/monitor_poll.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Puts made-up display readings into editor.monitor with refresh_display_profile and checks each
// place they surface: the engine's monitor_status after a frame, the reply of
// "edit.colorSettings", the dialog's form, the notices and the system information lines.
// color_settings_reply runs the command and returns its "monitorStatus", or a null json once the
// failure has been recorded. The tests that compare wording open a LanguageScope first and keep it
// alive to the end, because the expected strings are English. A reading reaches the engine only
// when frame_logic or hand_over_monitor_status runs, so the order of those calls decides what each
// check sees.
json color_settings_reply(app::EditorApp &editor, const json &params = json::object()) {
  auto reply = engine::execute_and_wait(editor.engine, "edit.colorSettings", params);
  EXPECT_TRUE(reply) << reply.error().display();
  return reply ? (*reply)["monitorStatus"] : json();
}

TEST(MonitorReport, TheFrameLogicHandsAChangedReadingToTheEngineOnce) {
  const ui::LanguageScope english_only(ui::english());
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  app::frame_logic(editor);
  EXPECT_EQ(editor.engine.monitor_status.json()["detection"], json({{"state", "unsupported"}}))
      << "the window reports from its first frame";
  // The frame above already handed over the "unsupported" state, so this direct call finds nothing
  // new and returns false.
  EXPECT_FALSE(app::hand_over_monitor_status(editor)) << "an unchanged reading is not handed on";

  ui::DisplayProfiles reading;
  reading.state = ui::DisplayProfiles::State::Found;
  // The display has a profile name but is still reported below as having no ICC profile, so the
  // name alone does not count as one.
  reading.displays = {{7, "Studio", "Studio Panel", {0, 0, 1920, 1080}}};
  ui::refresh_display_profile(editor.monitor, reading);
  // The id matches the 7 of the display above, which ties the main window to Studio.
  editor.monitor.main_display = 7;
  app::frame_logic(editor);
  const json reported = editor.engine.monitor_status.json();
  EXPECT_EQ(reported["display"], "Studio");
  EXPECT_EQ(reported["profileName"], "Studio Panel");
  EXPECT_EQ(reported["reason"], "Studio has no ICC profile");
  EXPECT_EQ(reported["detection"], json({{"state", "found"}}));
  EXPECT_FALSE(app::hand_over_monitor_status(editor)) << "handed over once";
  // The command answers with the same object the frame stored in the engine, so both routes must
  // stay in step.
  EXPECT_EQ(color_settings_reply(editor), reported);

  // A failed re-read keeps the reading and says so.
  ui::refresh_display_profile(editor.monitor, std::unexpected(std::string("timeout")));
  // Called without a frame in between, since frame_logic would have handed the change over itself
  // and left this call returning false.
  EXPECT_TRUE(app::hand_over_monitor_status(editor));
  EXPECT_EQ(editor.engine.monitor_status.json()["detection"],
            json({{"state", "retained"}, {"reason", "timeout"}}));

  // A profile chosen in the settings is the engine's to describe.
  (void)color_settings_reply(editor, {{"monitorProfile", "display-p3"}});
  // The setting alone does not clear what the engine holds; the next frame does, by replacing the
  // status with null.
  app::frame_logic(editor);
  EXPECT_TRUE(editor.engine.monitor_status.json().is_null());
  EXPECT_EQ(color_settings_reply(editor)["source"], "manual");
  (void)color_settings_reply(editor, {{"monitorProfile", "auto"}});
  app::frame_logic(editor);
  // No new reading was supplied since the failed one, so Studio can come back only because
  // editor.monitor kept it while the manual profile was in force.
  EXPECT_EQ(editor.engine.monitor_status.json()["display"], "Studio");
}

TEST(MonitorReport, TheColorSettingsDialogShowsTheReadingAsItsNote) {
  const ui::LanguageScope english_only(ui::english());
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  ui::DisplayProfiles reading;
  reading.state = ui::DisplayProfiles::State::Found;
  reading.displays = {{3, "Left", std::nullopt, {0, 0, 800, 600}}};
  ui::refresh_display_profile(editor.monitor, reading);
  // main_display is not set in this test, and the line still names Left, the sole display of the
  // reading.
  const std::string line = app::monitor_status_line(editor);
  EXPECT_EQ(line, "Monitor profile in use on Left: sRGB IEC61966-2.1 (fallback: Left has no ICC "
                  "profile)");

  const std::uint64_t id =
      app::open_dialog(editor.pending_dialogs, ui::DialogKind::Form, "Color Settings",
                       {{"__filter", true}, {"__command", "edit.colorSettings"}});
  window.frame();
  // Looked up by id after the frame, so that no pointer into the dialog stack is held while the
  // frame may change it.
  const app::PendingDialog *dialog = app::find_dialog(editor.pending_dialogs, id);
  ASSERT_NE(dialog, nullptr);
  // The empty default turns a missing note into a plain mismatch instead of an exception.
  EXPECT_EQ(dialog->form.json().value("__note", std::string()), line);
}

TEST(MonitorReport, OpeningColorSettingsRereadsTheDisplayProfilesOnce) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  int reads = 0;
  // The reader only counts its calls. It returns an empty channel, so no result ever arrives from
  // it.
  editor.monitor.display_reader = [&reads] {
    ++reads;
    return std::unique_ptr<ui::RereadChannel>();
  };
  editor.monitor.last_reread_time = 0; // a re-read just ran: the 30 seconds have not passed
  window.frame();
  // Proves that an ordinary frame inside the 30 seconds does not read, so the one read counted
  // later must come from the dialog.
  ASSERT_EQ(reads, 0);
  app::open_dialog(editor.pending_dialogs, ui::DialogKind::Form, "Color Settings",
                   {{"__filter", true}, {"__command", "edit.colorSettings"}});
  for (int i = 0; i < 4; ++i)
    window.frame();
  EXPECT_EQ(reads, 1) << "forced when the dialog first shows, not on every frame";
}

TEST(MonitorReport, ADisplayShownAsSrgbBecomesANoticeOnce) {
  const ui::LanguageScope english_only(ui::english());
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  app::install_monitor_notices(editor);
  // Counted first because the window may already hold notices of its own; the checks below compare
  // against this number.
  const std::size_t before = editor.notices.size();
  ui::DisplayProfiles reading;
  reading.state = ui::DisplayProfiles::State::Found;
  reading.displays = {{3, "Left", std::nullopt, {0, 0, 800, 600}}};
  ui::refresh_display_profile(editor.monitor, reading);
  // The same reading a second time must add nothing. No frame runs before the count, so the notice
  // is raised during the refresh itself.
  ui::refresh_display_profile(editor.monitor, reading);
  ASSERT_EQ(editor.notices.size(), before + 1);
  const app::Notice &notice = editor.notices.back();
  EXPECT_EQ(notice.title, "Display profile not used");
  EXPECT_EQ(notice.lines, std::vector<std::string>{"The canvas on Left is shown as sRGB. Choose a "
                                                   "monitor profile in Edit › Color Settings."});
  EXPECT_FALSE(notice.error);
  // With a monitor profile chosen in the settings no display is shown as sRGB for want of one.
  (void)color_settings_reply(editor, {{"monitorProfile", "display-p3"}});
  // A display with another id and name, so the silence cannot be put down to Left having been
  // announced already.
  reading.displays = {{4, "Right", std::nullopt, {800, 0, 800, 600}}};
  ui::refresh_display_profile(editor.monitor, reading);
  EXPECT_EQ(editor.notices.size(), before + 1);
}

} // namespace

namespace {

TEST(MonitorReport, TheSystemInformationDescribesEachReadingOrTheWholeState) {
  const ui::LanguageScope english_only(ui::english());
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  // Builds a fresh source on each call, so the lines follow the monitor state of that moment. The
  // prefix matches both the "Monitor profile:" and the "Monitor profile on" forms.
  const auto monitor_lines = [&] {
    ui::SystemInfoSource source;
    app::describe_monitors(editor, source);
    std::vector<std::string> out;
    for (const std::string &line : ui::system_info_lines(source))
      if (line.starts_with("Monitor profile"))
        out.push_back(line);
    return out;
  };
  // With no displays read there is one line for the whole state, and it names no display.
  EXPECT_EQ(monitor_lines(),
            std::vector<std::string>{"Monitor profile: sRGB IEC61966-2.1 (fallback: this platform "
                                     "doesn't report display profiles)"});
  ui::DisplayProfiles reading;
  reading.state = ui::DisplayProfiles::State::Found;
  reading.displays = {{1, "Left", std::nullopt, {0, 0, 800, 600}},
                      {2, "Right", std::nullopt, {800, 0, 800, 600}}};
  ui::refresh_display_profile(editor.monitor, reading);
  // Id 2 is Right, so only that line gains "(main window)".
  editor.monitor.main_display = 2;
  // Lines come in the order of reading.displays. The outer parentheses keep the commas inside the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(monitor_lines(),
            (std::vector<std::string>{
                "Monitor profile on Left: sRGB IEC61966-2.1 (fallback: Left has no ICC profile)",
                "Monitor profile on Right (main window): sRGB IEC61966-2.1 (fallback: Right has "
                "no ICC profile)"}));
}

} // namespace
