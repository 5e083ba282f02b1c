// The window's screen pick over a stand-in capture service: starting a run and dropping the one
// before, a stopped run, failures, the pixel under the pointer handed to its requester, and
// cancelling; then the whole road through the window's frames and a Color Picker dialog.

#include "app/control_inspect.hpp"
#include "app/screen_picker.hpp"
#include "chrome_window.hpp"

#include "editor_ui/color_picker_model.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A capture service whose runs the test answers itself, through the sending ends it keeps.
struct StandInCapture {
  // Run n owns senders[n] and stops[n]. Destroying a sender without sending is how a test plays a
  // worker that went away.
  std::vector<engine::Sender<app::ScreenCaptureResult>> senders;
  std::vector<std::shared_ptr<std::atomic<bool>>> stops;

  std::function<app::ScreenPickerHandle()> hook() {
    // The hook keeps a pointer to this object, so the object must stay in place and outlive every
    // use of the hook.
    return [this] {
      auto [sender, receiver] = engine::make_channel<app::ScreenCaptureResult>();
      senders.push_back(std::move(sender));
      stops.push_back(std::make_shared<std::atomic<bool>>(false));
      // The handle shares the flag kept in stops, which lets a test see a stop request even after
      // the picker has dropped its handle.
      return app::ScreenPickerHandle{std::move(receiver), stops.back()};
    };
  }
  // Answers the newest run and needs at least one to have started. The result is false once the
  // picker has let go of the receiving end.
  bool answer(app::ScreenCaptureResult result) { return senders.back().send(std::move(result)); }
};

// A picture whose pixel (column, row) has red = 10 * column + row, green = 200, blue = 7.
app::CapturedDisplay numbered_display(float left, float top, float scale, std::uint32_t width,
                                      std::uint32_t height) {
  // The rectangle is in points, so a 4 x 4 picture at scale 2 covers 2 x 2 points. Red stays
  // within a byte for the sizes used here: pixel (3, 3) gives 33, the largest value.
  app::CapturedDisplay display;
  display.image_width = width;
  display.image_height = height;
  display.rect[0] = left;
  display.rect[1] = top;
  display.rect[2] = float(width) / scale;
  display.rect[3] = float(height) / scale;
  // Rows go from the top and columns from the left, four bytes a pixel, so the red value alone
  // tells which pixel was read.
  for (std::uint32_t row = 0; row < height; ++row)
    for (std::uint32_t column = 0; column < width; ++column)
      display.pixels.insert(display.pixels.end(), {std::uint8_t(10 * column + row), 200, 7, 255});
  return display;
}

// Two displays side by side: 4 x 2 pixels at scale 1, then 4 x 4 pixels at scale 2.
app::Captured two_displays() {
  // The first display covers x from 0 to 4 and the second x from 4 to 6, both y from 0 to 2, so
  // they meet at x = 4 with no gap.
  app::Captured captured;
  captured.displays.push_back(numbered_display(0, 0, 1, 4, 2));
  captured.displays.push_back(numbered_display(4, 0, 2, 4, 4));
  return captured;
}

// A picker with a pick started for `requester` whose run has answered with the two displays.
void start_shown_pick(app::ScreenPicker &picker, StandInCapture &capture, std::uint64_t requester) {
  // The order matters: the first update opens the channel, only then can the run be answered, and
  // the second update takes the answer in. The function returns void because the ASSERT macros
  // need that; a failing one leaves this helper, not the calling test.
  app::screen_pick_hooks(picker, true).start(requester);
  ASSERT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  ASSERT_TRUE(capture.answer(two_displays()));
  ASSERT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  ASSERT_TRUE(app::screen_pick_shown(picker));
}

TEST(ScreenPicker, AStartedPickKeepsItsRunAndANewOneDropsTheOldRun) {
  app::ScreenPicker picker;
  StandInCapture capture;
  // The hooks act on the picker itself, so this one set follows its state through both picks
  // below.
  const ui::ScreenColorPick hooks = app::screen_pick_hooks(picker, true);
  EXPECT_FALSE(hooks.busy());
  hooks.start(7);
  EXPECT_TRUE(hooks.busy()) << "asked for: no second pick may start";
  EXPECT_TRUE(capture.senders.empty()) << "the run starts in the next update";
  EXPECT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  ASSERT_EQ(capture.senders.size(), 1u);
  EXPECT_EQ(picker.active, 7u);
  EXPECT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  EXPECT_EQ(capture.senders.size(), 1u) << "one run per request";
  EXPECT_TRUE(hooks.busy());

  // start does not refuse while a pick is busy; the later request replaces the earlier one at the
  // next update.
  hooks.start(9);
  EXPECT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  ASSERT_EQ(capture.senders.size(), 2u);
  EXPECT_TRUE(capture.stops[0]->load()) << "the old run is asked to stop";
  EXPECT_FALSE(capture.senders[0].send(app::Stopped{})) << "and its handle is gone";
  EXPECT_FALSE(capture.stops[1]->load());
  EXPECT_EQ(picker.active, 9u);
}

TEST(ScreenPicker, WithoutACaptureServiceTheButtonIsDisabledAndARequestIsDropped) {
  app::ScreenPicker picker;
  // An empty start function is how the hooks say that no pick can be made.
  EXPECT_FALSE(app::screen_pick_hooks(picker, false).start);
  // These hooks claim a service, so the request is recorded; the update then finds an empty
  // capture function and must drop the request, or the picker would stay busy for good.
  app::screen_pick_hooks(picker, true).start(3);
  EXPECT_EQ(app::screen_picker_update(picker, {}), std::nullopt);
  EXPECT_FALSE(app::screen_pick_running(picker));
}

TEST(ScreenPicker, HowARunEnds) {
  struct Case {
    const char *what;
    std::optional<app::ScreenCaptureResult> answer; // none: the worker went without one
    std::optional<std::string> shown;
  };
  // A stop was asked for and gives no text, while the other endings each give one. A capture that
  // succeeds with no displays counts as a failure, since there would be nothing to pick from.
  const std::vector<Case> cases = {
      {"stopped", app::Stopped{}, std::nullopt},
      {"failed", app::Failed{"Screen capture failed: no frame"},
       std::string("Screen capture failed: no frame")},
      {"no display", app::Captured{}, std::string("No supported screen is available")},
      {"disconnected", std::nullopt, std::string("Screen color picker disconnected")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    app::ScreenPicker picker;
    StandInCapture capture;
    app::screen_pick_hooks(picker, true).start(5);
    ASSERT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
    // Clearing the senders closes the channel with no message in it, which the picker must tell
    // apart from a run that is still working.
    if (c.answer)
      ASSERT_TRUE(capture.answer(*c.answer));
    else
      capture.senders.clear();
    EXPECT_EQ(app::screen_picker_update(picker, capture.hook()), c.shown);
    // Whatever the ending, the picker is idle again, holds no handle and has no colour waiting, so
    // the next pick starts afresh.
    EXPECT_FALSE(app::screen_pick_running(picker));
    EXPECT_FALSE(picker.handle);
    EXPECT_EQ(app::screen_pick_hooks(picker, true).take(5), std::nullopt);
  }
}

TEST(ScreenPicker, ThePixelUnderThePointerGoesToItsRequesterOnce) {
  struct Case {
    app::DesktopPoint pointer;
    std::uint8_t red; // 10 * column + row of the pixel expected
  };
  // (5.25, 0.75) lies on the scale-2 display at pixel (2, 1); the far corners of the two
  // displays are their pixels (3, 1) and (3, 3).
  for (const Case &c : {Case{{0, 0}, 0}, Case{{3.99f, 1.99f}, 31}, Case{{5.25f, 0.75f}, 21},
                        Case{{5.99f, 1.99f}, 33}}) {
    SCOPED_TRACE(testing::Message() << c.pointer.first << ", " << c.pointer.second);
    app::ScreenPicker picker;
    StandInCapture capture;
    start_shown_pick(picker, capture, 11);
    // The offset into the display is scaled and cut down to a whole pixel: (5.99 - 4) x 2 = 3.98
    // gives column 3, where rounding would give 4, outside the picture. An empty return means
    // success, as any problem comes back as text.
    EXPECT_EQ(app::screen_picker_pick(picker, c.pointer), std::nullopt);
    EXPECT_FALSE(app::screen_pick_running(picker));
    EXPECT_TRUE(picker.displays.empty()) << "the pictures are let go";
    const ui::ScreenColorPick hooks = app::screen_pick_hooks(picker, true);
    // Asking with another id must not use the colour up, since the take for 11 right after still
    // has to find it.
    EXPECT_EQ(hooks.take(12), std::nullopt) << "only the requester gets it";
    const auto colour = hooks.take(11);
    ASSERT_TRUE(colour);
    EXPECT_FLOAT_EQ((*colour)[0], c.red / 255.0f);
    EXPECT_FLOAT_EQ((*colour)[1], 200 / 255.0f);
    EXPECT_FLOAT_EQ((*colour)[2], 7 / 255.0f);
    EXPECT_EQ(hooks.take(11), std::nullopt) << "handed out once";
  }
}

TEST(ScreenPicker, APickOffTheCapturesOrCancellingLeavesNoColour) {
  // Three ways to miss: left of both displays, on the bottom edge y = 2, which belongs to neither
  // rectangle although x = 4 starts the second, and no known pointer position.
  for (const std::optional<app::DesktopPoint> &pointer :
       {std::optional<app::DesktopPoint>(app::DesktopPoint{-0.5f, 1}),
        std::optional<app::DesktopPoint>(app::DesktopPoint{4, 2}),
        std::optional<app::DesktopPoint>()}) {
    app::ScreenPicker picker;
    StandInCapture capture;
    start_shown_pick(picker, capture, 4);
    EXPECT_EQ(app::screen_picker_pick(picker, pointer), "Screen pixel is out of bounds");
    // A miss ends the pick just as a hit does; the user has to start again.
    EXPECT_FALSE(app::screen_pick_running(picker));
    EXPECT_EQ(app::screen_pick_hooks(picker, true).take(4), std::nullopt);
  }

  // This pick is cancelled before its run has answered, so here the stop flag and the channel
  // matter, not the pictures.
  app::ScreenPicker picker;
  StandInCapture capture;
  app::screen_pick_hooks(picker, true).start(4);
  ASSERT_EQ(app::screen_picker_update(picker, capture.hook()), std::nullopt);
  app::screen_picker_cancel(picker);
  EXPECT_TRUE(capture.stops[0]->load()) << "a capture under way is asked to stop";
  EXPECT_FALSE(capture.answer(two_displays())) << "its message goes nowhere";
  EXPECT_FALSE(app::screen_pick_running(picker));
  EXPECT_EQ(app::screen_picker_pick(picker, app::DesktopPoint{1, 1}), std::nullopt)
      << "nothing to pick from";
  EXPECT_EQ(app::screen_pick_hooks(picker, true).take(4), std::nullopt);
}

// The window's road: a Color Picker starts the pick, the frames poll the run, Enter picks the
// pixel under the pointer and the dialog shows it; Escape cancels, a failure becomes a notice.
class ScreenPickWindow : public testing::Test {
protected:
  void SetUp() override {
    editor().services.screen_color_picker = capture.hook();
    // These hooks read the fixture's members at each call, so a test changes pointer or caps_lock
    // between frames and the next frame sees it.
    editor().services.pointer_position = [this] { return pointer; };
    editor().services.caps_lock_on = [this] { return caps_lock; };
    // The About dialog only serves as a carrier: its form gets a request naming the field to
    // colour, and open_requested_color_picker turns that into a Color Picker. The id it returns is
    // the requester for the picks below.
    const auto about = app::open_dialog(editor().pending_dialogs, ui::DialogKind::About, "About",
                                        nlohmann::json::object());
    editor().pending_dialogs.stack.back().form.json()["__pickColor"] = {{"field", "color"}};
    picker = *app::open_requested_color_picker(editor().pending_dialogs, about);
  }
  app::EditorApp &editor() { return *window.editor; }
  void frame() {
    app::frame_logic(editor());
    window.frame();
  }
  // The Color Picker must still be open, as find_dialog gives a null pointer for a dialog that is
  // gone.
  std::string picker_colour() {
    return app::find_dialog(editor().pending_dialogs, picker)->form.json()["color"];
  }

  app_test::ChromeWindow window;
  StandInCapture capture;
  // Empty means that the pointer's position is not known.
  std::optional<std::pair<float, float>> pointer;
  bool caps_lock = false;
  std::uint64_t picker = 0;
};

TEST_F(ScreenPickWindow, EnterPicksThePixelUnderThePointerIntoTheColorPicker) {
  // Both numbers are exact in binary, so the float widened to a JSON number still equals 5.25 and
  // 0.75 below.
  pointer = {5.25f, 0.75f};
  caps_lock = true;
  frame();
  EXPECT_EQ(editor().pointer, pointer) << "the frame keeps the pointer hook's answer";
  EXPECT_TRUE(editor().caps_lock);
  const nlohmann::json seen = app::inspect_window_state(editor());
  EXPECT_EQ(seen["pointer"], nlohmann::json({{"x", 5.25}, {"y", 0.75}}));
  EXPECT_EQ(seen["capsLock"], true);
  EXPECT_TRUE(seen["screenPick"].is_null());

  app::screen_pick_hooks(editor().screen_picker, true).start(picker);
  frame();
  // The reported state goes from null to capturing to shown, one step for each frame that has
  // something new to take in.
  EXPECT_EQ(app::inspect_window_state(editor())["screenPick"],
            nlohmann::json({{"requester", picker}, {"state", "capturing"}}));
  ASSERT_TRUE(capture.answer(two_displays()));
  frame();
  EXPECT_EQ(app::inspect_window_state(editor())["screenPick"]["state"], "shown");
  window.press_key(ImGuiKey_Enter);
  frame();
  EXPECT_FALSE(app::screen_pick_running(editor().screen_picker));
  ASSERT_NE(app::find_dialog(editor().pending_dialogs, picker), nullptr)
      << "the Enter that picks confirms no dialog";
  // The pick leaves the colour waiting under the requester's id; this further frame gives the
  // dialog its turn to collect it.
  frame();
  // The point falls on pixel (2, 1) of the second display, so red is 21. Both sides use
  // hex_color_text, which keeps the test free of how the text is spelled.
  EXPECT_EQ(picker_colour(), ui::hex_color_text({21 / 255.0f, 200 / 255.0f, 7 / 255.0f}));
  EXPECT_TRUE(editor().notices.empty() ||
              editor().notices.back().title != "Could not pick a screen color");
}

TEST_F(ScreenPickWindow, EscapeCancelsAndAFailureShowsItsText) {
  pointer = {1, 1};
  const std::string before = picker_colour();
  app::screen_pick_hooks(editor().screen_picker, true).start(picker);
  frame();
  ASSERT_TRUE(capture.answer(two_displays()));
  frame();
  window.press_key(ImGuiKey_Escape);
  // Two frames pass, so an Escape that also reached the dialog would have had time to close it or
  // change its colour.
  frame();
  frame();
  EXPECT_FALSE(app::screen_pick_running(editor().screen_picker));
  ASSERT_NE(app::find_dialog(editor().pending_dialogs, picker), nullptr);
  EXPECT_EQ(picker_colour(), before);

  // The same dialog asks again, which also shows that a cancelled pick does not block the next
  // one.
  app::screen_pick_hooks(editor().screen_picker, true).start(picker);
  frame();
  ASSERT_TRUE(capture.answer(app::Failed{"No supported screen is available"}));
  frame();
  // The list must hold something before back() may be called on it.
  ASSERT_FALSE(editor().notices.empty());
  const app::Notice &notice = editor().notices.back();
  EXPECT_EQ(notice.title, "Could not pick a screen color");
  EXPECT_EQ(notice.lines, std::vector<std::string>{"No supported screen is available"});
  EXPECT_TRUE(notice.error);
}

} // namespace
