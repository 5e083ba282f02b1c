// The screen colour picker's capture over a stand-in facility: budgets, scale checks, stopping
// and the rectangles in points, and the picker run on its worker thread.

#include "app/screen_color.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// Checks capture_displays, and the picker that runs it on a worker thread, against screens
// described by plain numbers. A FakeScreen goes through fake_facility, which wraps it in the
// callbacks for size, scale, position and pixels; the tests then look at which alternative of the
// result variant comes back. Two optional pointers let a test count the captures or raise the stop
// flag from inside one. The threaded test holds its worker at a gate, so that the flag is set
// before the displays are listed, and the picker tests read their result through picker_result.
struct FakeScreen {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
};

app::CaptureFacility fake_facility(std::vector<FakeScreen> screens, int *captures = nullptr,
                                   std::atomic<bool> *stop_after_first = nullptr) {
  // The screens and both pointers are copied into the facility, so the list may be a temporary,
  // but the counter and the flag must outlive each call.
  return [=]() -> std::expected<std::vector<app::CaptureDisplay>, std::string> {
    std::vector<app::CaptureDisplay> out;
    for (const auto &screen : screens) {
      app::CaptureDisplay display;
      display.size = [screen] { return std::pair{screen.width, screen.height}; };
      display.scale = [screen] { return screen.scale; };
      display.position = [screen] { return std::pair{screen.x, screen.y}; };
      display.capture = [screen, captures, stop_after_first]()
          -> std::expected<std::tuple<std::vector<std::uint8_t>, std::uint32_t, std::uint32_t>,
                           std::string> {
        if (captures)
          ++*captures;
        if (stop_after_first)
          *stop_after_first = true;
        // Four bytes stand for a picture of whatever size is claimed, so the 8192 x 8192 case
        // allocates no 256 MiB buffer.
        return std::tuple{std::vector<std::uint8_t>(4, 255), screen.width, screen.height};
      };
      out.push_back(std::move(display));
    }
    return out;
  };
}

std::string failure_of(const app::ScreenCaptureResult &result) {
  const auto *failed = std::get_if<app::Failed>(&result);
  return failed ? failed->text : "";
}

TEST(ScreenColor, Budgets) {
  const std::atomic<bool> go{false};
  int captures = 0;
  const FakeScreen uhd8k{0, 0, 7680, 4320};
  EXPECT_TRUE(std::holds_alternative<app::Captured>(
      app::capture_displays(fake_facility({uhd8k, uhd8k}), {}, go)));
  // Two 8K screens hold 66,355,200 pixels and pass; a third brings 99,532,800. Each alone is under
  // the single-screen limit, so only the combined check can refuse them.
  EXPECT_EQ(
      failure_of(app::capture_displays(fake_facility({uhd8k, uhd8k, uhd8k}, &captures), {}, go)),
      "Combined displays exceed the screen picker memory budget");
  EXPECT_EQ(captures, 0) << "refused before anything is captured";
  // 8192 x 8192 is 67,108,864 pixels, exactly 64 x 1024 x 1024, and still allowed. One more column
  // adds 8,192 pixels and is refused.
  EXPECT_TRUE(std::holds_alternative<app::Captured>(
      app::capture_displays(fake_facility({{0, 0, 8192, 8192}}), {}, go)));
  EXPECT_EQ(failure_of(app::capture_displays(fake_facility({{0, 0, 8193, 8192}}), {}, go)),
            "Screen capture exceeds the 64 MP memory budget");
  EXPECT_EQ(failure_of(app::capture_displays(fake_facility({{0, 0, 0, 10}}), {}, go)),
            "Screen capture exceeds the 64 MP memory budget");
  // Seventeen screens of 100 pixels each come nowhere near the memory budgets, so it is their
  // number that is refused here.
  EXPECT_EQ(failure_of(app::capture_displays(
                fake_facility(std::vector<FakeScreen>(17, {0, 0, 10, 10})), {}, go)),
            "No supported screen is available");
}

TEST(ScreenColor, ScalesAndRectangles) {
  const std::atomic<bool> go{false};
  // NaN compares false with everything, so a check for too small or too large alone would let it
  // through. 16.5 is refused while 16.0 passes below.
  for (const double bad : {0.0, -1.0, std::nan(""), 16.5})
    EXPECT_EQ(failure_of(app::capture_displays(fake_facility({{0, 0, 10, 10, bad}}), {}, go)),
              "Invalid display scale");
  // Points are pixels divided by the scale: -1920 / 1.5 = -1280, 2880 / 1.5 = 1920 and 1620 / 1.5
  // = 1080. The windowing list gives its index 0 with the same pixel rectangle, which ties it to
  // the first screen.
  const auto result =
      app::capture_displays(fake_facility({{-1920, 0, 2880, 1620, 1.5}, {0, 0, 100, 100, 16.0}}),
                            {{0, -1920, 0, 2880, 1620}}, go);
  const auto &captured = std::get<app::Captured>(result).displays;
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[0].display, 0u);
  EXPECT_FLOAT_EQ(captured[0].rect[0], -1280);
  EXPECT_FLOAT_EQ(captured[0].rect[2], 1920);
  EXPECT_FLOAT_EQ(captured[0].rect[3], 1080);
  EXPECT_FALSE(captured[1].display) << "not listed by the windowing facility";
}

TEST(ScreenColor, StopBeforeTheNextDisplay) {
  std::atomic<bool> stop{false};
  EXPECT_TRUE(std::holds_alternative<app::Stopped>(app::capture_displays(
      fake_facility({{0, 0, 10, 10}, {10, 0, 10, 10}}, nullptr, &stop), {}, stop)));
  std::atomic<bool> single{false};
  // A stop raised during the last capture comes too late: no display follows, so the finished
  // result is kept.
  EXPECT_TRUE(std::holds_alternative<app::Captured>(
      app::capture_displays(fake_facility({{0, 0, 10, 10}}, nullptr, &single), {}, single)));
}

// Waits for the run's one result and then for the worker's end (the channel closes once the
// worker, which asks for the repaint after its send, has let go of it).
app::ScreenCaptureResult picker_result(app::ScreenPickerHandle &handle) {
  std::optional<app::ScreenCaptureResult> result;
  EXPECT_EQ(handle.results.receive(result), engine::ReceiveStatus::Message);
  std::optional<app::ScreenCaptureResult> more;
  EXPECT_EQ(handle.results.receive(more), engine::ReceiveStatus::Closed) << "exactly one result";
  return result.value_or(app::Failed{"no result"});
}

TEST(ScreenColor, PickerRunsOnItsOwnThreadAndWakesTheWindow) {
  for (const bool stop_first : {true, false}) {
    SCOPED_TRACE(stop_first ? "stopped before the capture" : "captured");
    std::promise<void> go;
    const std::shared_future<void> gate = go.get_future().share();
    std::thread::id worker;
    const app::CaptureFacility screens = fake_facility({{0, 0, 10, 10}, {10, 0, 10, 10}});
    const app::CaptureFacility facility = [&] {
      worker = std::this_thread::get_id();
      // Without this wait the worker could finish before the test stores the stop flag, and the
      // stopped case would depend on timing.
      gate.wait();
      return screens();
    };
    std::atomic<int> repaints{0};
    auto handle = app::screen_color_picker(facility, {{0, 0, 0, 10, 10}}, [&] { ++repaints; });
    handle.stop->store(stop_first);
    go.set_value();
    const auto result = picker_result(handle);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(repaints.load(), 1);
    if (stop_first) {
      EXPECT_TRUE(std::holds_alternative<app::Stopped>(result));
      continue;
    }
    const auto &captured = std::get<app::Captured>(result).displays;
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0].display, 0u);
    EXPECT_FALSE(captured[1].display);
  }
}

TEST(ScreenColor, AFaultInsideTheCaptureEndsTheRunAsFailed) {
  const app::CaptureFacility exhausted =
      []() -> std::expected<std::vector<app::CaptureDisplay>, std::string> {
    throw std::bad_alloc();
  };
  // An exception leaving a thread's function would end the process, so the worker has to turn it
  // into a Failed result carrying what().
  auto handle = app::screen_color_picker(exhausted, {}, {});
  EXPECT_EQ(failure_of(picker_result(handle)), "Screen capture failed: std::bad_alloc");
}

} // namespace
