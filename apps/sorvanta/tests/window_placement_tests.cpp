// The window placement: the fit of a maximised window to the work area as a table of monitor
// layouts, the steps against a stand-in of the window calls (the frame dropped once, a restored
// window never moved, a fitted window left alone), and, under an X server, the SDL calls on a
// real window (the X11WindowPlacement tests, run by sorvanta_x11_screen).

#include "app/window_placement.hpp"
#include "window/sdl_window_placement.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using app::ScreenRect;

// The ends of the 32-bit range, for the layouts whose differences do not fit in 32 bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Rectangles are left, top, right, bottom, so a width is right minus left. A target of nullopt
// means that the window is left where it is.
struct FitCase {
  std::string name;
  ScreenRect window, monitor, work_area;
  std::optional<ScreenRect> target;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of FitCase. A
// failure then shows the layout's name instead of raw bytes.
void PrintTo(const FitCase &c, std::ostream *out) { *out << c.name; }

class WindowFit : public testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, TargetRectangle) {
  const FitCase &c = GetParam();
  EXPECT_EQ(app::fitted_window_rect(c.window, c.monitor, c.work_area), c.target);
}

// The two differ by 40 pixels at the bottom, the strip that a maximised window has to leave free.
const ScreenRect kScreen{0, 0, 1920, 1080};
const ScreenRect kAboveTaskbar{0, 0, 1920, 1040};

// The window keeps its overhang past the monitor, measured now from the work area: with 8 pixels
// beyond the bottom edge and a work area ending at 1040, the new bottom is 1048; with no overhang
// it is 1040. The same sum holds for a monitor with negative coordinates. Nothing is moved when
// the window already stands there, when the work area is empty, or when it reaches past the
// monitor, as 1921 does against 1920.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WindowFit,
    testing::Values(
        FitCase{"TaskbarAtTheBottom",
                {-8, -8, 1928, 1088},
                kScreen,
                kAboveTaskbar,
                ScreenRect{-8, -8, 1928, 1048}},
        FitCase{"AlreadyInPlace", {-8, -8, 1928, 1048}, kScreen, kAboveTaskbar, std::nullopt},
        FitCase{"FortyBeyondEveryEdge", {-40, -40, 1960, 1120}, kScreen, kScreen, std::nullopt},
        FitCase{"RightThreeOthersEight", {-8, -8, 1923, 1088}, kScreen, kScreen, std::nullopt},
        FitCase{"NoFrameInsetGrowsNothing", {0, 0, 1920, 1080}, kScreen, kScreen, std::nullopt},
        FitCase{"InsetZeroOnTheTaskbarSide",
                {0, 0, 1920, 1080},
                kScreen,
                kAboveTaskbar,
                ScreenRect{0, 0, 1920, 1040}},
        FitCase{
            "PanelsOnEverySide", {-8, -8, 1928, 1088}, kScreen, {10, 30, 1900, 1040}, std::nullopt},
        FitCase{"WorkAreaOutsideTheMonitor",
                {-8, -8, 1928, 1088},
                kScreen,
                {0, 0, 1921, 1040},
                std::nullopt},
        FitCase{"EmptyWorkArea", {-8, -8, 1928, 1088}, kScreen, {0, 0, 0, 1040}, std::nullopt},
        FitCase{"SecondMonitorLeftOfTheFirst",
                {-1928, -8, 8, 1088},
                {-1920, 0, 0, 1080},
                {-1920, 0, 0, 1040},
                ScreenRect{-1928, -8, 8, 1048}},
        // Each difference is 5 when wrapped around in 32 bits, and far out of range in truth.
        FitCase{"DifferencesThatWrapIn32Bits",
                {kMax - 2, kMax - 2, kMin + 2, kMin + 2},
                {kMin + 2, kMin + 2, kMax - 2, kMax - 2},
                {kMin + 2, kMin + 2, kMax - 2, kMax - 2},
                std::nullopt},
        FitCase{"WholeRangeMonitorAlreadyFitted",
                {kMin, kMin, kMax, kMax},
                {kMin, kMin, kMax, kMax},
                {kMin, kMin, kMax, kMax},
                std::nullopt}),
    [](const testing::TestParamInfo<FitCase> &param) { return param.param.name; });

// The window calls of a window the test describes, recording what the placement asked.
struct FakeWindow {
  app::WindowFlags flags;
  // As it starts, the window covers the taskbar strip, so a maximised one needs exactly one move.
  ScreenRect rect{-8, -8, 1928, 1088};
  app::DisplayAreas areas{kScreen, kAboveTaskbar};
  int flag_reads = 0, border_removals = 0, rect_reads = 0, area_reads = 0;
  std::vector<ScreenRect> moves;

  // The callbacks hold a pointer to this object, so it must outlive them and stay at the same
  // address.
  app::WindowCalls calls() {
    app::WindowCalls c;
    c.flags = [this] {
      ++flag_reads;
      return std::optional(flags);
    };
    // Clearing the flag makes the next read report a window without a frame, as a real window
    // would.
    c.remove_border = [this] {
      ++border_removals;
      flags.bordered = false;
    };
    c.window_rect = [this] {
      ++rect_reads;
      return std::optional(rect);
    };
    c.display_areas = [this] {
      ++area_reads;
      return std::optional(areas);
    };
    // The move takes effect on the rectangle, so a later round reads the fitted position instead
    // of asking for the same move again.
    c.move_to = [this](const ScreenRect &target) {
      moves.push_back(target);
      rect = target;
    };
    return c;
  }
};

TEST(WindowPlacement, TheFrameGoesOnceAndTheFitHappensOnce) {
  FakeWindow window;
  // A window that is both framed and maximised, so one round has the frame to remove and the fit
  // to do.
  window.flags = {true, true};
  const app::WindowCalls calls = window.calls();
  app::place_window(calls);
  app::place_window(calls);
  EXPECT_EQ(window.border_removals, 1) << "the second call finds no frame";
  EXPECT_EQ(window.moves, (std::vector<ScreenRect>{{-8, -8, 1928, 1048}}));
  EXPECT_EQ(window.rect_reads, 2) << "a fitted window is read again but not moved";
}

TEST(WindowPlacement, ARestoredWindowIsOnlyAskedForItsFlags) {
  FakeWindow window;
  window.flags = {false, false};
  const app::WindowCalls calls = window.calls();
  for (int frame = 0; frame < 3; ++frame)
    app::place_window(calls);
  EXPECT_EQ(window.flag_reads, 3);
  // The counters only go up, so a sum of zero means that none of the three calls was made.
  EXPECT_EQ(window.border_removals + window.rect_reads + window.area_reads, 0);
  EXPECT_TRUE(window.moves.empty());
}

TEST(WindowPlacement, AFailedCallEndsTheRoutine) {
  FakeWindow window;
  window.flags = {false, true};
  app::WindowCalls calls = window.calls();
  // The failing step moves one place earlier each time: first the display areas, then the window
  // rectangle, then the flags.
  calls.display_areas = [] { return std::optional<app::DisplayAreas>(); };
  app::place_window(calls);
  // Taking the calls afresh brings back the counting display read; the replacement above counts
  // nothing, and the last check would prove nothing with it.
  calls = window.calls();
  calls.window_rect = [] { return std::optional<ScreenRect>(); };
  app::place_window(calls);
  calls.flags = [] { return std::optional<app::WindowFlags>(); };
  app::place_window(calls);
  EXPECT_TRUE(window.moves.empty());
  EXPECT_EQ(window.area_reads, 0) << "no display read after the window rectangle failed";
}

// A window made with a system frame, as a window of the system title bar would be.
TEST(X11WindowPlacement, AFramedWindowIsFoundAndLosesItsFrame) {
  // The conditions run from left to right, so SDL's video is started only where DISPLAY names
  // something.
  const char *display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    GTEST_SKIP() << "needs an X server";
  SDL_Window *window = SDL_CreateWindow("placement", 20, 20, 200, 120, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_EQ(app::find_top_level_window(window), window);
  int repaints = 0;
  // The counter is captured by reference and must outlive the calls. It stands for the repaint
  // that goes with a move.
  const app::WindowCalls calls = app::sdl_window_calls(window, [&repaints] { ++repaints; });
  app::place_window(calls);
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
  // A second round must leave the frame off rather than toggle it back.
  app::place_window(calls);
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS, 0u);
  EXPECT_EQ(repaints, 0) << "a restored window is never moved";
  const auto rect = calls.window_rect();
  ASSERT_TRUE(rect);
  // Losing the frame must not change the width the window was created with.
  EXPECT_EQ(rect->right - rect->left, 200);
  EXPECT_TRUE(calls.display_areas()) << "the window's display and its usable area";
  // The window goes before the video subsystem that owns it, and the quit matches the one
  // successful start above.
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
