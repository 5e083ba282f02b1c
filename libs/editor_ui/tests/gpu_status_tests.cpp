/*
 * Checks how the editor reacts to a lost GPU device, when it reads display profiles again, and
 * what the status lines, system information and About box say about both. Fakes for the canvas,
 * the window and the display reader let each test step through frames by calling the poll
 * functions with chosen times and events. The results are read from plain state structs, from
 * counters and from captured log lines. Displayed texts follow the current language, so tests that
 * compare them set a LanguageScope first. Tests that swap the log sink put the saved one back
 * themselves.
 */
#include "editor_ui/gpu_status.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/system_info.hpp"

#include "fake_window.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

struct SimulatedCanvas : GpuCanvas {
  // Once set, the event is reported on every poll, so a single release proves that the canvas was
  // given up and not merely told.
  std::optional<DeviceEvent> event;
  // Points at a counter in the test, because the canvas is destroyed before the count is checked.
  // The counter has to outlive the canvas.
  int *releases;
  explicit SimulatedCanvas(int *r) : releases(r) {}
  std::optional<DeviceEvent> failure() const override { return event; }
  void release(const DeviceEvent &) override { ++*releases; }
};

GpuInfo named_adapter() {
  GpuInfo info;
  info.adapter = "llvmpipe";
  info.backend = "gl";
  info.device_type = "cpu";
  info.driver = "Mesa";
  info.canvas = "gpu";
  return info;
}

TEST(GpuStatusLines, UnknownValuesAndOptionalLines) {
  const LanguageScope english_only(english());
  // An empty GpuInfo still gives seven lines, with a placeholder for each unknown value; the
  // fallback and lost lines appear only when they are set.
  const std::vector<std::string> empty = gpu_status_lines(GpuInfo{});
  EXPECT_EQ(empty,
            (std::vector<std::string>{"Graphics adapter: unknown",
                                      "Backend: unknown (unknown type)", "Driver: unknown",
                                      "GPU backend preference: auto", "Selected at launch: auto",
                                      "Image compositor: CPU", "Window renderer: Unknown"}));
  GpuInfo info = named_adapter();
  info.canvas = "GPU"; // only the exact "gpu" counts
  info.fallback = "no Vulkan";
  info.lost = "GPU device lost";
  const auto lines = gpu_status_lines(info);
  // Seven fixed lines plus the fallback and lost lines.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5], "Image compositor: CPU");
  EXPECT_EQ(lines[6], "Window renderer: Software adapter");
  EXPECT_EQ(lines[7], "Fallback: no Vulkan");
  EXPECT_EQ(lines[8], "This session: GPU device lost");
  const LanguageScope german(*find_language("de"));
  EXPECT_EQ(gpu_status_lines(GpuInfo{})[0], "Grafikadapter: unbekannt");
}

TEST(GpuStatus, DeviceLossGivesTheCanvasUpOnce) {
  const LanguageScope english_only(english());
  std::vector<std::string> logged;
  const LogSink saved =
      set_log_sink([&](LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
  int releases = 0;
  int cleared = 0;
  GpuCanvasState state;
  state.gpu_info = named_adapter();
  auto canvas = std::make_unique<SimulatedCanvas>(&releases);
  // Borrowed from the state and valid only until the poll that gives the canvas up, so the event
  // is set before that.
  SimulatedCanvas *raw = canvas.get();
  state.gpu_canvas = std::move(canvas);
  state.clear_canvas_textures = [&] { ++cleared; };
  state.canvas_drawn_on_gpu = true;
  state.gpu_canvas_document = 7;
  ui_test::FakeWindow window;
  poll_gpu_status(state, window);
  EXPECT_TRUE(state.gpu_canvas); // healthy: nothing happens
  raw->event = DeviceEvent{DeviceEvent::Kind::Error, "simulated error (ui.gpu.simulateLoss)"};
  // The first of these polls handles the error; the second finds no canvas and must leave the
  // counters, the log and the repaint count alone.
  poll_gpu_status(state, window);
  poll_gpu_status(state, window);
  // Put back before the ASSERT below, which leaves the test on failure and would otherwise leave a
  // sink behind that refers to a dead local vector.
  set_log_sink(saved);
  EXPECT_FALSE(state.gpu_canvas);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(state.canvas_drawn_on_gpu);
  EXPECT_FALSE(state.gpu_canvas_document);
  EXPECT_EQ(state.gpu_info.canvas, "cpu");
  EXPECT_EQ(state.gpu_info.lost, "GPU error: simulated error (ui.gpu.simulateLoss)");
  // One text serves as the lost note, the reason the GPU is unavailable and the reason for drawing
  // on the CPU. The status bar gets a shorter one without the details.
  EXPECT_EQ(state.gpu_unavailable_reason, state.gpu_info.lost);
  EXPECT_EQ(state.canvas_cpu_reason, state.gpu_info.lost);
  EXPECT_EQ(state.status_text, "GPU error; using the CPU renderer.");
  EXPECT_TRUE(state.status_warning);
  EXPECT_EQ(window.repaints, 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "GPU error: simulated error (ui.gpu.simulateLoss); using the CPU renderer "
                       "for the rest of the session");
  EXPECT_EQ(gpu_status_lines(state.gpu_info).back(),
            "This session: GPU error: simulated error (ui.gpu.simulateLoss)");
}

TEST(GpuStatus, LostEventTexts) {
  // With no detail, the colon is left out as well.
  EXPECT_EQ(device_event_text({DeviceEvent::Kind::Lost, ""}), "GPU device lost");
  EXPECT_EQ(device_event_text({DeviceEvent::Kind::Lost, "reset"}), "GPU device lost: reset");
  const LanguageScope english_only(english());
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  int releases = 0;
  GpuCanvasState state;
  state.gpu_canvas = std::make_unique<SimulatedCanvas>(&releases);
  // Called without a poll and with clear_canvas_textures unset, so the handler has to cope with an
  // empty callback.
  handle_gpu_loss(state, {DeviceEvent::Kind::Lost, ""});
  set_log_sink(saved);
  EXPECT_EQ(state.gpu_info.lost, "GPU device lost");
  EXPECT_EQ(state.status_text, "GPU device was lost; using the CPU renderer.");
}

// The deferred action normally runs at frame 3. It is held back only while documents are open, a
// canvas exists and no render path label is set yet, and then frame 120 is the limit. Each of the
// other three cases lifts one of these conditions and is due at 3.
TEST(GpuStatus, DeferredActionRunsOnceWhenDue) {
  struct Case {
    bool documents;
    bool canvas;
    std::string label;
    std::uint64_t due_at;
  };
  for (const Case &c : {Case{false, true, "", 3}, Case{true, true, "", 120},
                        Case{true, true, "gpu", 3}, Case{true, false, "", 3}}) {
    int runs = 0;
    int releases = 0;
    GpuCanvasState state;
    state.documents_open = c.documents;
    state.render_path_label = c.label;
    if (c.canvas)
      state.gpu_canvas = std::make_unique<SimulatedCanvas>(&releases);
    state.deferred_action = [&] { ++runs; };
    ui_test::FakeWindow window;
    // Zero means not run yet, which works because no case is due at frame 0. The loop goes to 130
    // so that an action later than 120 shows up as a wrong frame number.
    std::uint64_t ran_at = 0;
    for (std::uint64_t f = 0; f <= 130 && !ran_at; ++f) {
      state.frames_shown = f;
      poll_gpu_status(state, window);
      if (runs)
        ran_at = f;
    }
    EXPECT_EQ(ran_at, c.due_at) << c.documents << c.canvas << c.label;
    // A further poll in the same frame proves that the action was used up.
    poll_gpu_status(state, window);
    EXPECT_EQ(runs, 1);
  }
}

TEST(SystemInfo, LinesAndEnglishJson) {
  GpuInfo gpu = named_adapter();
  DisplayProfiles profiles;
  profiles.state = DisplayProfiles::State::Retained;
  profiles.reason = "reader busy";
  SystemInfoSource source;
  source.gpu_info = &gpu;
  source.display_profiles = &profiles;
  source.overall.profile = "sRGB IEC61966-2.1";
  const LanguageScope german(*find_language("de"));
  const auto lines = system_info_lines(source);
  // Two lines for product and platform, seven for the GPU, which has no fallback or lost note
  // here, and two for the monitor. The monitor lines therefore start at index 9.
  ASSERT_EQ(lines.size(), 2u + 7u + 2u);
  EXPECT_EQ(lines[0], "Sorvanta 0.10.0 (dev build)");
  EXPECT_EQ(lines[1], "Plattform: linux x86_64");
  EXPECT_EQ(lines[9], "Monitorprofil: sRGB IEC61966-2.1 (fallback)");
  EXPECT_EQ(lines[10],
            "Display profiles: previous reading kept; the last re-read failed: reader busy");
  // The JSON is in English although German is current, and the last check of this test makes sure
  // that German is still current afterwards.
  const nlohmann::json j = system_info_json(source);
  EXPECT_EQ(j["lines"][1], "Platform: linux x86_64");
  // An unknown amount is written as null and not left out. The key has to exist, since operator[]
  // on a const json does not add one.
  EXPECT_EQ(j["gpu"]["videoMemoryMb"], nullptr);
  EXPECT_EQ(j["monitor"]["detection"],
            (nlohmann::json{{"reason", "reader busy"}, {"state", "retained"}}));
  std::vector<std::string> keys;
  for (const auto &[k, v] : j.items())
    keys.push_back(k);
  // nlohmann::json sorts object keys by default, so this would catch a change to an
  // insertion-ordered type.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(&current_language(), find_language("de"));
}

TEST(MonitorStatus, DisplayChoiceStalenessAndTexts) {
  DisplayProfiles profiles;
  profiles.state = DisplayProfiles::State::Found;
  profiles.displays = {{1, "Left", std::nullopt, {0, 0, 100, 100}},
                       {2, "Right", "Vendor P3", {100, 0, 100, 100}}};
  // The window spans x 50 to 150 and so covers 50 by 10 on each display.
  EXPECT_EQ(display_for_rect(profiles.displays, {50, 0, 100, 10}), 2u); // equal areas: the later
  EXPECT_EQ(display_for_rect(profiles.displays, {0, 0, 60, 10}), 1u);
  // A window that overlaps no display gets no answer, not the nearest display.
  EXPECT_EQ(display_for_rect(profiles.displays, {500, 500, 5, 5}), std::nullopt);
  const ScreenRect window{10, 10, 20, 20};
  // The window lies on Left, which was read as 100 wide. A monitor now 103 wide is off by 3 and
  // makes the readings stale, while 102 is off by 2 and is tolerated.
  EXPECT_TRUE(display_readings_stale(profiles, window, ScreenRect{0, 0, 103, 100}));
  EXPECT_FALSE(display_readings_stale(profiles, window, ScreenRect{0, 0, 102, 100}));
  // A window outside all known displays is enough to be stale, even with no monitor rectangle to
  // compare. With no window rectangle either, there is nothing to judge by.
  EXPECT_TRUE(display_readings_stale(profiles, ScreenRect{900, 0, 5, 5}, std::nullopt));
  EXPECT_FALSE(display_readings_stale(profiles, std::nullopt, std::nullopt));
  const LanguageScope english_only(english());
  DisplayProfileInfo info;
  info.source = "auto";
  info.profile = "Display P3 description";
  info.profile_name = "Vendor P3";
  info.display = "Right";
  // The system's name for the profile wins over its description, and the source follows in
  // brackets. A reason, once set, is added after the source.
  EXPECT_EQ(display_profile_text(info), "Vendor P3 (auto)");
  info.reason = "Right has no ICC profile";
  EXPECT_EQ(monitor_profile_status_line(profiles, info),
            "Monitor profile in use on Right: Vendor P3 (auto: Right has no ICC profile)");
  profiles.state = DisplayProfiles::State::Retained;
  profiles.reason = "timeout";
  info.display.reset();
  info.reason.reset();
  EXPECT_EQ(monitor_profile_status_line(profiles, info),
            "Monitor profile in use: Vendor P3 (auto) (previous reading kept; the last re-read "
            "failed: timeout)");
  // These entries point into profiles.displays, so that vector must not grow or shrink while they
  // are in use.
  const std::vector<DisplayStatus> per = {{&profiles.displays[0], info},
                                          {&profiles.displays[1], info}};
  // The 2 is the id of the main window's display, not an index; that display's line gets the
  // "(main window)" mark.
  const auto lines = monitor_profile_lines(profiles, 2u, info, per);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Monitor profile on Left: Vendor P3 (auto)");
  EXPECT_EQ(lines[1], "Monitor profile on Right (main window): Vendor P3 (auto)");
}

} // namespace
} // namespace ui

#include "editor_ui/monitor_poll.hpp"

#include "cms/builtin_profiles.hpp"

namespace ui {
namespace {

// Plays the background display reader: silent until a test sets an answer, and dropped for good
// once the flag is set, which wins over any answer. The answer is moved out but the optional stays
// filled, so the owner has to let go of the channel after Arrived.
struct ScriptedChannel : RereadChannel {
  std::optional<DisplayReadResult> answer;
  bool dropped = false;
  Poll poll(DisplayReadResult &out) override {
    if (dropped)
      return Poll::Dropped;
    if (!answer)
      return Poll::Nothing;
    out = std::move(*answer);
    return Poll::Arrived;
  }
};

struct MonitorRig {
  MonitorState state;
  int reads = 0;
  // The channel handed out last. The state owns it, so this is usable only while that read is
  // pending.
  ScriptedChannel *last = nullptr;
  ui_test::FakeWindow window;
  MonitorRig() {
    state.display_profiles.state = DisplayProfiles::State::Found;
    state.display_profiles.displays = {{1, "Main", std::nullopt, {0, 0, 1920, 1080}}};
    // Captures this, so a rig must not be copied or moved once built.
    state.display_reader = [this] {
      ++reads;
      auto channel = std::make_unique<ScriptedChannel>();
      last = channel.get();
      return channel;
    };
  }
  // The window always sits inside the one display and no monitor rectangle is passed, which leaves
  // focus, time and the forced flag as the only triggers.
  void frame(double now, bool focused) {
    poll_display_profiles(state, {ScreenRect{10, 10, 100, 100}, std::nullopt, focused, now},
                          window);
  }
};

TEST(MonitorPoll, FocusReturnsStartOneRereadPerThirtySeconds) {
  MonitorRig rig;
  rig.frame(0, true); // the first focused frame after start-up triggers nothing
  EXPECT_EQ(rig.reads, 0);
  EXPECT_EQ(rig.state.main_display, 1u);
  // Losing the focus and regaining it at second 2 starts the first read, and the 30 seconds count
  // from there.
  rig.frame(1, false);
  rig.frame(2, true);
  EXPECT_EQ(rig.reads, 1);
  rig.last->answer = rig.state.display_profiles;
  rig.frame(3, true); // the answer arrives
  EXPECT_FALSE(rig.state.pending_reread);
  // The focus returns at seconds 5 and 7 both fall inside the 30 seconds, so they are put off, not
  // dropped.
  rig.frame(4, false);
  rig.frame(5, true);
  rig.frame(6, false);
  rig.frame(7, true);
  EXPECT_EQ(rig.reads, 1);
  EXPECT_FALSE(rig.window.delayed_repaints.empty());
  // The next read is allowed at 2 + 30 = 32, which is 25 seconds after second 7. The delayed
  // repaint makes sure a frame comes then, even if nothing else happens.
  EXPECT_NEAR(rig.window.delayed_repaints.back(), 2 + 30 - 7, 1e-9);
  // The focus has not changed since second 7; the read that was put off starts simply because
  // second 32 has passed.
  rig.frame(32.5, true);
  EXPECT_EQ(rig.reads, 2);
  // Opening Color Settings forces one at once.
  rig.last->answer = rig.state.display_profiles;
  rig.frame(33, true);
  // Second 34 is only 1.5 seconds after the last read, so without the flag the 30-second limit
  // would hold this one back.
  rig.state.reread_forced = true;
  rig.frame(34, true);
  EXPECT_EQ(rig.reads, 3);
}

TEST(MonitorPoll, AFailedRereadKeepsThePreviousReadings) {
  MonitorRig rig;
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  // Forced, because a first focused frame starts no read by itself.
  rig.state.reread_forced = true;
  rig.frame(0, true);
  ASSERT_EQ(rig.reads, 1);
  rig.last->dropped = true;
  rig.frame(1, true);
  set_log_sink(saved);
  EXPECT_EQ(rig.state.display_profiles.state, DisplayProfiles::State::Retained);
  EXPECT_EQ(rig.state.display_profiles.reason,
            "the display profile reader stopped without an answer");
  // The readings survive the failure; only the state and the reason change.
  EXPECT_EQ(rig.state.display_profiles.displays.size(), 1u);
}

// Each new reading reports the displays shown as sRGB that were not reported before, by name
// where they have one; a display with a profile, or a monitor profile chosen in the settings,
// is not reported.
TEST(MonitorPoll, DisplaysShownAsSrgbAreReportedOnceEach) {
  const LanguageScope english_only(english());
  const auto p3 = cms::builtin_profile(cms::BuiltinProfile::DisplayP3);
  MonitorState state;
  std::vector<std::string> posted;
  state.post_notice = [&](std::string title, std::string text) {
    posted.push_back(title + ": " + text);
  };
  std::string mode = "auto";
  // Reads mode through a reference, so changing the variable further down acts on the next
  // refresh.
  state.monitor_mode = [&] { return mode; };
  const auto reading = [](std::vector<DisplayReading> displays) {
    DisplayProfiles profiles;
    profiles.state = DisplayProfiles::State::Found;
    profiles.displays = std::move(displays);
    return DisplayReadResult(std::move(profiles));
  };
  // Left and Right come without a profile and share one notice. Wide has one and is not named.
  refresh_display_profile(state, reading({{1, "Left", std::nullopt, {0, 0, 10, 10}},
                                          {2, "Right", std::nullopt, {10, 0, 10, 10}},
                                          {3, "Wide", "P3", {20, 0, 10, 10}, p3}}));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], "Display profile not used: The canvas on Left, Right is shown as sRGB. "
                       "Choose a monitor profile in Edit › Color Settings.");
  refresh_display_profile(state, reading({{1, "Left", std::nullopt, {0, 0, 10, 10}},
                                          {2, "Right", std::nullopt, {10, 0, 10, 10}}}));
  EXPECT_EQ(posted.size(), 1u) << "already reported";
  // A new id is reported again, but with no name to show the text drops the "on ..." part.
  refresh_display_profile(state, reading({{4, "", std::nullopt, {0, 0, 10, 10}}}));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1], "Display profile not used: The canvas is shown as sRGB. Choose a monitor "
                       "profile in Edit › Color Settings.");
  mode = "srgb";
  // Display 5 is new and has no profile, so in automatic mode it would be reported; only the
  // chosen mode keeps it quiet.
  refresh_display_profile(state, reading({{5, "Other", std::nullopt, {0, 0, 10, 10}}}));
  EXPECT_EQ(posted.size(), 2u) << "a chosen monitor profile is used on every display";
  // A failed re-read keeps the readings and reports nothing new.
  const LogSink saved = set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  // The error side of DisplayReadResult, as a reader that failed would deliver it.
  refresh_display_profile(state, std::unexpected(std::string("gone")));
  set_log_sink(saved);
  EXPECT_EQ(posted.size(), 2u);
}

TEST(MonitorStatus, WindowRectangleInDisplayUnits) {
  // The first factor doubles the rectangle, so x goes from 10 to 20 and the height from 50 to 100,
  // and the second factor of 1 changes nothing.
  const auto r = window_screen_rect(ScreenRect{10, 20, 100, 50}, 2.0f, 1.0f);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, 20);
  EXPECT_EQ(r->height, 100);
  // A zero or missing second factor, a missing rectangle or an infinite coordinate gives no
  // result, so callers have to handle an empty one.
  EXPECT_FALSE(window_screen_rect(ScreenRect{10, 20, 100, 50}, 2.0f, 0.0f));
  EXPECT_FALSE(window_screen_rect(ScreenRect{10, 20, 100, 50}, 2.0f, std::nullopt));
  EXPECT_FALSE(window_screen_rect(std::nullopt, 2.0f, 1.0f));
  EXPECT_FALSE(window_screen_rect(ScreenRect{INFINITY, 0, 1, 1}, 1.0f, 1.0f));
}

TEST(MonitorPoll, AWindowOnAnUnknownDisplayIsStale) {
  MonitorRig rig;
  rig.frame(0, true);
  // The display ends at x 1920, so a window at 5000 is on none. The focus stays on throughout,
  // which leaves the unknown position as the only reason for the read.
  poll_display_profiles(rig.state, {ScreenRect{5000, 0, 10, 10}, std::nullopt, true, 1},
                        rig.window);
  EXPECT_EQ(rig.state.main_display, std::nullopt);
  EXPECT_EQ(rig.reads, 1);
}

} // namespace
} // namespace ui

#include "editor_ui/about_box.hpp"
#include "editor_ui/dialog_host.hpp"
#include "frame_harness.hpp"

namespace ui {
namespace {

// The texts a frame's widgets drew, through ImGui's text log.
std::string texts_drawn_by(ui_test::FrameHarness &harness, const std::function<void()> &draw) {
  std::string out;
  harness.frame([&] {
    ImGui::Begin("logged", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::LogToBuffer();
    draw();
    // Copied before LogFinish, which empties ImGui's buffer.
    out = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
  });
  return out;
}

TEST(AboutBox, TheToolkitLineTitlesAndMessagesAreTranslated) {
  ui_test::FrameHarness harness;
  const LanguageScope german(*find_language("de"));
  nlohmann::json about = nlohmann::json::object();
  const DialogEnvironment env;
  EXPECT_NE(texts_drawn_by(harness, [&] { about_box(about, env); }).find("Erstellt mit Dear ImGui"),
            std::string::npos);
  // A known word is translated, a text without a translation appears as written, and for a message
  // that is not text the German title word is still expected.
  for (const auto &[message, shown] :
       {std::pair{nlohmann::json("Cancel"), "Abbrechen"},
        {nlohmann::json(3), "Fehler"},
        {nlohmann::json("Saved to /tmp/a.png"), "Saved to /tmp/a.png"}}) {
    nlohmann::json form = {{"message", message}};
    // The context holds pointers to both copies, so they have to live until the dialog body has
    // been drawn.
    nlohmann::json work = form;
    DialogBodyContext ctx;
    ctx.kind = DialogKind::Message;
    ctx.form = &form;
    ctx.work_form = &work;
    ctx.title = "Error";
    const std::string drawn = texts_drawn_by(harness, [&] { (void)dialog_body(ctx); });
    EXPECT_NE(drawn.find(shown), std::string::npos) << drawn;
    // The German word "Fehler" does not contain "Error", so finding that anywhere would mean the
    // title was drawn untranslated.
    EXPECT_EQ(drawn.find("Error"), std::string::npos) << "the title is translated too: " << drawn;
  }
}

TEST(AboutBox, CopyIsEnglishAndTabsAreExact) {
  GpuInfo gpu = named_adapter();
  SystemInfoSource source;
  source.gpu_info = &gpu;
  const LanguageScope japanese(*find_language("ja"));
  const std::vector<std::string> shown = system_info_lines(source);
  EXPECT_EQ(shown[1], "プラットフォーム: linux x86_64");
  const std::string copied = system_info_copy_text(source);
  // The inner find gives the end of the first line and the outer one the end of the second, so
  // this compares the first two lines without the final newline.
  EXPECT_EQ(copied.substr(0, copied.find('\n', copied.find('\n') + 1)),
            "Sorvanta 0.10.0 (dev build)\nPlatform: linux x86_64");
  EXPECT_NE(copied.back(), '\n');
  EXPECT_EQ(&current_language(), find_language("ja"));
  // Tab names are case-sensitive, and an unknown or non-text value falls back to "about". The
  // system information flag likewise has to be a real boolean, not the text "true".
  EXPECT_EQ(about_tab({{"tab", "Models"}}), "about");
  EXPECT_EQ(about_tab({{"tab", "models"}}), "models");
  EXPECT_EQ(about_tab({{"tab", 3}}), "about");
  EXPECT_TRUE(about_shows_system_info({{"systemInfo", true}}));
  EXPECT_FALSE(about_shows_system_info({{"systemInfo", "true"}}));
}

} // namespace
} // namespace ui

#include "cms/builtin_profiles.hpp"
#include "cms/profile.hpp"
#include "cms/profile_identity.hpp"

#include <fmt/format.h>

namespace ui {
namespace {

// What the window reports for its readings, in the engine's "monitorStatus" shape, and the
// Color Settings note built from the same answer.
TEST(MonitorStatus, AutomaticModeUsesTheDisplaysOwnProfile) {
  const LanguageScope english_only(english());
  const auto p3 = cms::builtin_profile(cms::BuiltinProfile::DisplayP3);
  DisplayProfiles profiles;
  profiles.state = DisplayProfiles::State::Found;
  // Both displays carry the same profile, but only Right has a name from the system, which
  // separates the two ways of naming it.
  profiles.displays = {{1, "Left", std::nullopt, {0, 0, 100, 100}, p3},
                       {2, "Right", "Vendor P3", {100, 0, 100, 100}, p3}};
  const DisplayProfileInfo left = resolve_display_profile(profiles, 1, "auto");
  EXPECT_EQ(left.source, "auto");
  EXPECT_EQ(left.profile, p3->description);
  // The identity is padded to 16 hex digits, so leading zeros are kept.
  EXPECT_EQ(left.fingerprint, fmt::format("{:016x}", cms::profile_identity(*p3)));
  EXPECT_EQ(left.reason, std::nullopt);
  EXPECT_EQ(monitor_profile_status_line(profiles, left),
            "Monitor profile in use on Left: " + p3->description + " (auto)");
  // The name the system reports wins over the profile's description.
  EXPECT_EQ(display_profile_text(resolve_display_profile(profiles, 2, "")), "Vendor P3 (auto)");
  // A profile chosen in the settings wins over the display's.
  EXPECT_EQ(resolve_display_profile(profiles, 1, "srgb").source, "manual");
}

TEST(MonitorStatus, TheReportNamesTheProfileInUseAndWhyForEachDetectionState) {
  const LanguageScope english_only(english());
  const std::string srgb(cms::builtin_profile_description(cms::BuiltinProfile::Srgb));
  using State = DisplayProfiles::State;
  // Neither reading carries a profile. Right has a name, but a name alone is not enough, so it
  // falls back to sRGB as well.
  const std::vector<DisplayReading> two = {{1, "Left", std::nullopt, {0, 0, 100, 100}},
                                           {2, "Right", "Vendor P3", {100, 0, 100, 100}}};
  struct Case {
    State state;
    std::string reason;
    std::vector<DisplayReading> displays;
    std::optional<std::uint32_t> main;
    // Held as JSON so that a case can expect null for a value that is absent.
    nlohmann::json display, profile_name, why, detection;
    std::string line;
  };
  const Case cases[] = {
      {State::Unsupported,
       "",
       {},
       std::nullopt,
       nullptr,
       nullptr,
       "this platform doesn't report display profiles",
       {{"state", "unsupported"}},
       "Monitor profile in use: " + srgb +
           " (fallback: this platform doesn't report display profiles)"},
      {State::Pending,
       "",
       {},
       std::nullopt,
       nullptr,
       nullptr,
       "the display profile hasn't been read yet",
       {{"state", "pending"}},
       "Monitor profile in use: " + srgb + " (fallback: the display profile hasn't been read yet)"},
      {State::Failed,
       "no reader",
       {},
       std::nullopt,
       nullptr,
       nullptr,
       "no reader",
       {{"state", "failed"}, {"reason", "no reader"}},
       "Monitor profile in use: " + srgb + " (fallback: no reader)"},
      {State::Found,
       "",
       two,
       2u,
       "Right",
       "Vendor P3",
       "Right has no ICC profile",
       {{"state", "found"}},
       "Monitor profile in use on Right: " + srgb + " (fallback: Right has no ICC profile)"},
      // Without a main display the first reading stands for the window.
      {State::Retained,
       "timeout",
       two,
       std::nullopt,
       "Left",
       nullptr,
       "Left has no ICC profile",
       {{"state", "retained"}, {"reason", "timeout"}},
       "Monitor profile in use on Left: " + srgb +
           " (fallback: Left has no ICC profile) (previous reading kept; the last re-read "
           "failed: timeout)"},
  };
  // Every case ends in the sRGB fallback; what differs is the explanation. With no displays it
  // comes from the state, or from the reader's own reason when the read failed, and otherwise it
  // names the display that has no profile.
  for (const Case &c : cases) {
    DisplayProfiles profiles;
    profiles.state = c.state;
    profiles.reason = c.reason;
    profiles.displays = c.displays;
    const DisplayProfileInfo info = resolve_display_profile(profiles, c.main, "auto");
    const nlohmann::json status = display_status_json(info, profiles);
    // Adds the full status to a failure message, since the cases carry no names.
    SCOPED_TRACE(status.dump());
    EXPECT_EQ(status["requested"], "auto");
    EXPECT_EQ(status["source"], "fallback");
    EXPECT_EQ(status["profile"], srgb);
    EXPECT_EQ(status["fingerprint"].get<std::string>().size(), 16u);
    EXPECT_EQ(status["display"], c.display);
    EXPECT_EQ(status["profileName"], c.profile_name);
    EXPECT_EQ(status["reason"], c.why);
    EXPECT_EQ(status["detection"], c.detection);
    EXPECT_EQ(monitor_profile_status_line(profiles, info), c.line);
  }
  // A chosen profile is used as it is, on whichever display the window is; an empty mode is
  // automatic.
  DisplayProfiles found;
  found.state = State::Found;
  found.displays = two;
  const DisplayProfileInfo manual = resolve_display_profile(found, 2u, "display-p3");
  const nlohmann::json status = display_status_json(manual, found);
  EXPECT_EQ(status["requested"], "display-p3");
  EXPECT_EQ(status["source"], "manual");
  EXPECT_EQ(status["profile"], cms::builtin_profile_description(cms::BuiltinProfile::DisplayP3));
  EXPECT_EQ(status["display"], "Right");
  EXPECT_EQ(status["profileName"], nullptr) << "the system's name is for automatic mode only";
  EXPECT_EQ(status["reason"], nullptr);
  // An empty mode means automatic, and Right has no profile, so this compares Display P3 with the
  // sRGB fallback.
  EXPECT_NE(status["fingerprint"],
            display_status_json(resolve_display_profile(found, 2u, ""), found)["fingerprint"]);
  EXPECT_EQ(resolve_display_profile(found, 2u, "").requested, "auto");
}

} // namespace
} // namespace ui
