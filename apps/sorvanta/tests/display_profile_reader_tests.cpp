// The window's display-profile reader, driven by a scripted system instead of SDL: the readings
// it builds, and the re-reads the monitor poll starts through it.

#include "chrome_window.hpp"

#include "window/display_profile_reader.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile.hpp"
#include "cms/profile_writer.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/monitor_status.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using ui::DisplayProfiles;

// Follows display profiles from what the system reports to the status line the user reads. The
// first test hands made-up displays straight to app::display_readings. The next ones use
// ReaderRig, where a scripted query feeds the reader, a worker parses the bytes, and repeated
// polls bring the result into the MonitorState. The last test puts a real profile on an X server's
// root window and reads it back through SDL. The profile bytes come from this function, which
// serialises the built-in Display P3, so the expected description is known.
std::vector<std::uint8_t> p3_icc_bytes() {
  return cms::write_profile(*cms::builtin_profile(cms::BuiltinProfile::DisplayP3));
}

// Builds two displays side by side: Left ends at x 1920, where Right begins. The window is on
// index 1, so the given bytes count as the profile of Right.
app::SystemDisplays two_displays(std::vector<std::uint8_t> icc) {
  app::SystemDisplays system;
  system.displays = {{"Left", {0, 0, 1920, 1080}}, {"Right", {1920, 0, 2560, 1440}}};
  system.window_display = 1;
  system.window_icc = std::move(icc);
  return system;
}

TEST(DisplayProfileReader, ReadingsCarryTheWindowDisplaysProfile) {
  const auto found = app::display_readings(two_displays(p3_icc_bytes()));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->state, DisplayProfiles::State::Found);
  ASSERT_EQ(found->displays.size(), 2u);
  EXPECT_EQ(found->displays[0].name, "Left");
  EXPECT_EQ(found->displays[0].profile, nullptr) << "only the window's display is asked";
  // The id of a reading is the display's position in the system's list, which is also what
  // main_display is compared with later.
  EXPECT_EQ(found->displays[1].id, 1u);
  EXPECT_EQ(found->displays[1].frame.width, 2560);
  ASSERT_NE(found->displays[1].profile, nullptr);
  // The profile went through bytes and back, so it is recognised by its description and not by its
  // address.
  EXPECT_EQ(found->displays[1].profile->description,
            cms::builtin_profile(cms::BuiltinProfile::DisplayP3)->description);

  // No bytes at all is a valid answer: the reading succeeds and its profile stays null.
  const auto none = app::display_readings(two_displays({}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->displays[1].profile, nullptr);

  // Bytes that are present but do not parse fail the whole reading, and the error names the
  // display they belong to.
  const auto garbage = app::display_readings(two_displays({'n', 'o', 't', ' ', 'I', 'C', 'C'}));
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("the ICC profile of Right could not be read: "))
      << garbage.error();
}

// A system whose answers the test changes between reads.
struct ScriptedSystem {
  // Either the displays or an error text; the query returns a copy of whatever stands here when it
  // is called.
  std::expected<app::SystemDisplays, std::string> answer;
  int queries = 0;
  // The returned function holds a pointer to this object, so the object has to outlive the reader
  // and stay where it is. In exchange, a later change of answer shows up at the next read, and
  // queries counts the reads.
  app::DisplayQuery query() {
    return [this] {
      ++queries;
      return answer;
    };
  }
};

struct ReaderRig {
  ScriptedSystem system;
  ui::MonitorState state;
  app_test::RecordedControls window;
  // A simulated clock that moves 0.01 per poll, so the timing seen by the poll does not depend on
  // how fast the test runs.
  double now = 0;

  // Polls frame by frame (the parse runs on a worker) until no re-read is in flight.
  void settle(ui::ScreenRect window_rect, std::optional<ui::ScreenRect> monitor = {}) {
    // At least one poll happens before the check, so a re-read which that poll starts is waited
    // for as well. With 500 rounds of 2 ms the wait lasts about a second before it counts as
    // failed.
    for (int i = 0; i < 500; ++i) {
      ui::poll_display_profiles(state, {window_rect, monitor, true, now += 0.01}, window);
      if (!state.pending_reread)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // FAIL leaves only this helper; the calling test goes on to its next check.
    FAIL() << "the reading never arrived";
  }
  std::string status() const {
    return ui::monitor_profile_status_line(
        state.display_profiles,
        ui::resolve_display_profile(state.display_profiles, state.main_display, "auto"));
  }
};

TEST(DisplayProfileReader, TheFirstReadingAndADisplayChangeReachTheStatus) {
  // The status lines are compared word for word, so the language is fixed to English for the
  // length of the test.
  const ui::LanguageScope english_only(ui::english());
  ReaderRig rig;
  rig.system.answer = two_displays(p3_icc_bytes());
  // Installing the reader asks the system at once, which is why one query is counted and the state
  // is pending before the first poll.
  app::install_display_reader(rig.state, app::display_profile_reader(rig.system.query()));
  EXPECT_EQ(rig.state.display_profiles.state, DisplayProfiles::State::Pending);
  EXPECT_EQ(rig.system.queries, 1);
  // The window's left edge at x 2000 lies between 1920 and 4480, inside Right, so display 1
  // becomes the main one.
  rig.settle({2000, 100, 800, 600});
  EXPECT_EQ(rig.state.main_display, 1u);
  const std::string p3 = cms::builtin_profile(cms::BuiltinProfile::DisplayP3)->description;
  EXPECT_EQ(rig.status(), "Monitor profile in use on Right: " + p3 + " (auto)");
  EXPECT_EQ(rig.system.queries, 1) << "nothing stale, nothing re-read";

  // The right display was replaced by one without a profile and of another size: the readings
  // no longer fit and are read again.
  rig.system.answer->displays[1] = {"Projector", {1920, 0, 1280, 720}};
  // The bytes are kept apart from the display list; left in place, they would be read as the
  // Projector's profile.
  rig.system.answer->window_icc.clear();
  // The monitor rectangle passed in is 1280 by 720, while the earlier reading holds 2560 by 1440
  // for that display. This mismatch sets off the second query.
  rig.settle({2000, 100, 800, 600}, ui::ScreenRect{1920, 0, 1280, 720});
  EXPECT_EQ(rig.system.queries, 2);
  EXPECT_EQ(rig.status(),
            "Monitor profile in use on Projector: " +
                std::string(cms::builtin_profile_description(cms::BuiltinProfile::Srgb)) +
                " (fallback: Projector has no ICC profile)");
}

TEST(DisplayProfileReader, FailedReadingsAreReportedAndEarlierOnesKept) {
  const ui::LanguageScope english_only(ui::english());
  // The failures are provoked on purpose, so log output is swallowed; the previous sink is kept
  // and put back once the last reading has arrived.
  const ui::LogSink saved =
      ui::set_log_sink([](ui::LogLevel, std::string_view, std::string_view) {});
  ReaderRig rig;
  rig.system.answer = std::unexpected(std::string("the display list could not be read: gone"));
  app::install_display_reader(rig.state, app::display_profile_reader(rig.system.query()));
  rig.settle({0, 0, 10, 10});
  EXPECT_EQ(rig.state.display_profiles.state, DisplayProfiles::State::Failed);
  EXPECT_EQ(rig.state.display_profiles.reason, "the display list could not be read: gone");

  rig.system.answer = two_displays(p3_icc_bytes());
  // The window rectangle is the same in each settle, so the new reading is asked for through this
  // flag.
  rig.state.reread_forced = true;
  rig.settle({0, 0, 10, 10});
  ASSERT_EQ(rig.state.display_profiles.state, DisplayProfiles::State::Found);

  // A profile that does not parse keeps the earlier reading and says why.
  rig.system.answer = two_displays({0, 1, 2, 3});
  rig.state.reread_forced = true;
  rig.settle({0, 0, 10, 10});
  ui::set_log_sink(saved);
  // One query from installing the reader and one for each of the two forced re-reads.
  EXPECT_EQ(rig.system.queries, 3);
  // The same kind of failure ends differently once a good reading exists: the first one gave
  // Failed, this one keeps the displays and gives Retained with the reason.
  EXPECT_EQ(rig.state.display_profiles.state, DisplayProfiles::State::Retained);
  EXPECT_TRUE(rig.state.display_profiles.reason.starts_with("the ICC profile of Right"));
  EXPECT_NE(rig.state.display_profiles.displays[1].profile, nullptr);
}

} // namespace

// The SDL reader on a real X server (run under xvfb-run by the sorvanta_window_display_profile
// test): the root window's _ICC_PROFILE atom is the display's profile. xprop sets at most 64
// elements, too few for any ICC profile, so the atom is set through libX11, loaded here so that
// the tests neither link it nor take in its macros.
namespace {

// Sets and removes the profile property over an X connection of its own, separate from SDL's. Test
// the object as a bool before calling set or remove, since both call through the loaded pointers
// without checking them.
class RootIccAtom {
public:
  RootIccAtom() {
    lib_ = SDL_LoadObject("libX11.so.6");
    if (lib_ == nullptr)
      return;
    open_ = reinterpret_cast<OpenFn>(SDL_LoadFunction(lib_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseFn>(SDL_LoadFunction(lib_, "XCloseDisplay"));
    root_ = reinterpret_cast<RootFn>(SDL_LoadFunction(lib_, "XDefaultRootWindow"));
    atom_ = reinterpret_cast<AtomFn>(SDL_LoadFunction(lib_, "XInternAtom"));
    change_ = reinterpret_cast<ChangeFn>(SDL_LoadFunction(lib_, "XChangeProperty"));
    remove_ = reinterpret_cast<RemoveFn>(SDL_LoadFunction(lib_, "XDeleteProperty"));
    sync_ = reinterpret_cast<SyncFn>(SDL_LoadFunction(lib_, "XSync"));
    // The connection is opened only when each of the functions was found, so a non-null display_
    // also vouches for the function pointers.
    if (open_ && close_ && root_ && atom_ && change_ && remove_ && sync_)
      display_ = open_(nullptr);
  }
  // The connection is closed before the library is unloaded, because close_ points into that
  // library.
  ~RootIccAtom() {
    if (display_)
      close_(display_);
    if (lib_)
      SDL_UnloadObject(lib_);
  }
  explicit operator bool() const { return display_ != nullptr; }

  void set(const std::vector<std::uint8_t> &icc) {
    constexpr unsigned long kCardinal = 6; // XA_CARDINAL
    // The 8 declares the data as single bytes, so the last argument is a byte count; the 0 after
    // it replaces any earlier value. The 0 given to XInternAtom creates the atom if the server
    // does not know it yet.
    change_(display_, root_(display_), atom_(display_, "_ICC_PROFILE", 0), kCardinal, 8, 0,
            icc.data(), int(icc.size()));
    // Xlib buffers its requests. XSync sends them and waits until the server has handled them, so
    // that SDL's separate connection sees the new value.
    sync_(display_, 0);
  }
  void remove() {
    remove_(display_, root_(display_), atom_(display_, "_ICC_PROFILE", 0));
    sync_(display_, 0);
  }

private:
  using OpenFn = void *(*)(const char *);
  using CloseFn = int (*)(void *);
  using RootFn = unsigned long (*)(void *);
  using AtomFn = unsigned long (*)(void *, const char *, int);
  using ChangeFn = int (*)(void *, unsigned long, unsigned long, unsigned long, int, int,
                           const unsigned char *, int);
  using RemoveFn = int (*)(void *, unsigned long, unsigned long);
  using SyncFn = int (*)(void *, int);
  void *lib_ = nullptr;
  void *display_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  RootFn root_ = nullptr;
  AtomFn atom_ = nullptr;
  ChangeFn change_ = nullptr;
  RemoveFn remove_ = nullptr;
  SyncFn sync_ = nullptr;
};

TEST(DisplayProfileWindow, TheRootWindowsProfileAtomIsRead) {
  if (std::getenv("DISPLAY") == nullptr)
    GTEST_SKIP() << "needs an X server";
  RootIccAtom atom;
  if (!atom)
    GTEST_SKIP() << "libX11 or the X server is not reachable";
  // Clears a property left from before, so the first query really meets a display without a
  // profile.
  atom.remove();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window *window = SDL_CreateWindow("icc", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const app::DisplayQuery query = app::sdl_display_query(window);

  auto without = query();
  ASSERT_TRUE(without) << without.error();
  ASSERT_FALSE(without->displays.empty());
  EXPECT_TRUE(without->window_icc.empty()) << "no atom: no profile";

  const std::vector<std::uint8_t> icc = p3_icc_bytes();
  atom.set(icc);
  auto with = query();
  // The property, the window and SDL's video part are cleaned up before the results are asserted,
  // so a failed check does not leave the profile on the server.
  atom.remove();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with->window_icc, icc);
  // The bytes then pass through the same parsing as in the scripted tests, which shows that what X
  // returned is a complete profile.
  const auto readings = app::display_readings(*with);
  ASSERT_TRUE(readings) << readings.error();
  ASSERT_NE(readings->displays[*with->window_display].profile, nullptr);
  EXPECT_EQ(readings->displays[*with->window_display].profile->description,
            cms::builtin_profile(cms::BuiltinProfile::DisplayP3)->description);
}

} // namespace
