// The pointer-position and Caps Lock hooks over stand-in pointer sources and client areas.

#include "app/cursor.hpp"

#include <gtest/gtest.h>

namespace {

// Builds the pointer hook from three callables, a pointer reading, a client area and a warning
// sink, so that no real desktop is needed. The callables capture the rig itself, so a test can
// change reading or area between calls and the same hook sees it, but the rig must outlive the
// hook and stay in place. The Caps Lock and shared_reading tests pass their own sources instead
// and need no rig.
struct PointerRig {
  std::expected<app::DesktopPointer, app::PointerFault> reading = app::DesktopPointer{};
  std::optional<app::ClientArea> area = app::ClientArea{};
  std::vector<std::string> warnings;

  app::PointerPosition hook() {
    return app::PointerPosition([this] { return reading; }, [this] { return area; },
                                [this](std::string_view text) { warnings.emplace_back(text); });
  }
};

TEST(PointerPosition, PhysicalPixelsBecomePointsOfTheClientArea) {
  PointerRig rig;
  // The client area at physical (100, 50) with 1.5 pixels per point.
  rig.area = app::ClientArea{100.0f / 1.5f, 50.0f / 1.5f, 1.5f};
  rig.reading = app::DesktopPointer{400, 350};
  auto hook = rig.hook();
  // The area's origin is already in points, so the pointer is divided by the scale first: 400 /
  // 1.5 - 100 / 1.5 = 200, and 350 / 1.5 - 50 / 1.5 = 200.
  const auto at = hook();
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->first, 200, 1e-3);
  EXPECT_NEAR(at->second, 200, 1e-3);
  rig.reading = app::DesktopPointer{-500, 60}; // on a display left of the window's
  // Gives (-500 - 100) / 1.5 = -400. A pointer outside the area is still reported, neither clamped
  // nor dropped.
  EXPECT_LT(hook()->first, 0);
}

TEST(PointerPosition, NoClientAreaAnswersNoneWithoutAWarning) {
  PointerRig rig;
  // The reading stays good, so the missing area alone causes the empty answer.
  rig.area.reset();
  auto hook = rig.hook();
  EXPECT_FALSE(hook());
  EXPECT_TRUE(rig.warnings.empty());
}

TEST(PointerPosition, AFailedReadWarnsOncePerRunOfFailures) {
  PointerRig rig;
  rig.reading = std::unexpected(app::PointerFault{111, "no X server answers on DISPLAY"});
  auto hook = rig.hook();
  EXPECT_FALSE(hook());
  EXPECT_FALSE(hook());
  ASSERT_EQ(rig.warnings.size(), 1u);
  EXPECT_EQ(rig.warnings[0],
            "couldn't read the pointer position: [111] no X server answers on DISPLAY");
  // A good reading ends the run of failures, which lets the next failure warn again.
  rig.reading = app::DesktopPointer{1, 2};
  EXPECT_TRUE(hook());
  rig.reading = std::unexpected(app::PointerFault{0, "the pointer is on another X screen"});
  EXPECT_FALSE(hook());
  ASSERT_EQ(rig.warnings.size(), 2u);
  EXPECT_EQ(rig.warnings[1], "couldn't read the pointer position: [0] the pointer is on another X "
                             "screen");
}

TEST(PointerPosition, CapsLockFollowsTheLockNotTheKey) {
  for (const bool locked : {true, false})
    EXPECT_EQ(
        app::caps_lock_on([locked]() -> std::expected<app::DesktopPointer, app::PointerFault> {
          // The third member is the state of the lock, the only one that decides the answer here.
          return app::DesktopPointer{0, 0, locked};
        }),
        locked);
}

TEST(PointerPosition, OneReadingServesTheReadsRightAfterIt) {
  int reads = 0;
  std::expected<app::DesktopPointer, app::PointerFault> reading = app::DesktopPointer{3, 4, true};
  // A clock moved by hand, so the age of a reading is exact and the test never sleeps.
  auto clock = std::chrono::steady_clock::time_point{};
  const app::PointerSource shared = app::shared_reading(
      [&] {
        ++reads;
        return reading;
      },
      std::chrono::milliseconds(2), [&] { return clock; });
  EXPECT_EQ(shared()->x, 3);
  reading = app::DesktopPointer{5, 6, false};
  // 1.9 ms is under the 2 ms limit, so the old reading with the lock on is served although the
  // source now says off.
  clock += std::chrono::microseconds(1900);
  EXPECT_TRUE(app::caps_lock_on(shared)) << "the Caps Lock hook right after the pointer hook";
  EXPECT_EQ(reads, 1);
  // Brings the age to 1900 + 100 = 2000 microseconds. A reading is kept only while it is younger
  // than the limit, so exactly 2 ms counts as too old.
  clock += std::chrono::microseconds(100);
  EXPECT_EQ(shared()->x, 5) << "a reading 2 ms old is read again";
  EXPECT_EQ(reads, 2);
  reading = std::unexpected(app::PointerFault{0, "the pointer is on another X screen"});
  clock += std::chrono::milliseconds(5);
  EXPECT_FALSE(shared());
  EXPECT_FALSE(shared()) << "a failure is not kept";
  // Two good reads plus one for each of the two failed calls, with no time passing between those.
  EXPECT_EQ(reads, 4);
}

} // namespace
