/*
 * Reads the displays and the ICC profile of the window's display without holding up the frame for
 * parsing. The query runs on the thread that calls the reader, and its plain data moves to a
 * worker that parses the profile. The caller gets a channel to poll until the result arrives. A
 * failed query comes back through the same kind of channel, so callers handle a single path.
 * Installing the reader starts the first reading.
 */
#include "display_profile_reader.hpp"

#include "cms/profile.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <future>
#include <utility>

namespace app {
namespace {

class FutureChannel final : public ui::RereadChannel {
public:
  explicit FutureChannel(std::future<ui::DisplayReadResult> result) : result_(std::move(result)) {}

  Poll poll(ui::DisplayReadResult &out) override {
    // get() empties the future, so a poll after the answer has arrived reports Dropped.
    if (!result_.valid())
      return Poll::Dropped;
    // A zero wait only looks at the state, so polling never blocks the frame.
    if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return Poll::Nothing;
    // An exception thrown on the worker comes out of get(); it is turned into Dropped here and
    // does not reach the frame loop.
    try {
      out = result_.get();
      return Poll::Arrived;
    } catch (...) {
      return Poll::Dropped;
    }
  }

private:
  std::future<ui::DisplayReadResult> result_;
};

// A channel that already holds its answer: the system query failed on the main thread.
std::unique_ptr<ui::RereadChannel> answered(ui::DisplayReadResult result) {
  std::promise<ui::DisplayReadResult> promise;
  promise.set_value(std::move(result));
  return std::make_unique<FutureChannel>(promise.get_future());
}

ui::ScreenRect frame_of(const SDL_Rect &r) {
  return {double(r.x), double(r.y), double(r.w), double(r.h)};
}

std::vector<std::uint8_t> window_icc_bytes(SDL_Window *window) {
  std::size_t size = 0;
  void *data = SDL_GetWindowICCProfile(window, &size);
  // No data is what an X server without an _ICC_PROFILE atom (and a platform without the call)
  // answers: the display simply has no profile.
  if (data == nullptr)
    return {};
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  // The buffer belongs to SDL's allocator, so the bytes are copied out and the original goes back
  // through SDL_free.
  std::vector<std::uint8_t> copy(bytes, bytes + size);
  SDL_free(data);
  return copy;
}

std::expected<SystemDisplays, std::string> query_sdl(SDL_Window *window) {
  const int count = SDL_GetNumVideoDisplays();
  if (count < 0)
    return std::unexpected(fmt::format("the display list could not be read: {}", SDL_GetError()));
  SystemDisplays system;
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    // One unreadable display fails the whole query. Skipping it would shift later entries, and
    // their index would no longer match SDL's.
    if (SDL_GetDisplayBounds(i, &bounds) != 0)
      return std::unexpected(
          fmt::format("the bounds of display {} could not be read: {}", i + 1, SDL_GetError()));
    const char *name = SDL_GetDisplayName(i);
    // Names shown to people count from one: a nameless display at index 0 becomes "Display 1",
    // while its reading keeps id 0.
    system.displays.push_back(
        {name && *name ? std::string(name) : fmt::format("Display {}", i + 1), frame_of(bounds)});
  }
  const int index = SDL_GetWindowDisplayIndex(window);
  // An index of -1 or one beyond the list leaves the window's display unset and its profile
  // unread; the display list is still returned.
  if (index >= 0 && index < count) {
    system.window_display = std::size_t(index);
    system.window_icc = window_icc_bytes(window);
  }
  return system;
}

} // namespace

ui::DisplayReadResult display_readings(const SystemDisplays &system) {
  ui::DisplayProfiles profiles;
  profiles.state = ui::DisplayProfiles::State::Found;
  for (std::size_t i = 0; i < system.displays.size(); ++i) {
    ui::DisplayReading reading;
    reading.id = std::uint32_t(i);
    reading.name = system.displays[i].name;
    reading.frame = system.displays[i].frame;
    // An unset window_display equals no index, so no display then gets a profile. The others are
    // left without one even if the system has it.
    if (system.window_display == i && !system.window_icc.empty()) {
      auto parsed = cms::parse_profile(system.window_icc);
      if (!parsed)
        return std::unexpected(fmt::format("the ICC profile of {} could not be read: {}",
                                           reading.name, parsed.error().display()));
      reading.profile = std::make_shared<const cms::IccProfile>(std::move(*parsed));
    }
    profiles.displays.push_back(std::move(reading));
  }
  return profiles;
}

std::function<std::unique_ptr<ui::RereadChannel>()> display_profile_reader(DisplayQuery query) {
  return [query = std::move(query)]() -> std::unique_ptr<ui::RereadChannel> {
    // This runs on the caller's thread, so the reader itself must be called on the main thread.
    auto system = query();
    if (!system)
      return answered(std::unexpected(std::move(system.error())));
    // The explicit async policy matters: a deferred task would never become ready under zero
    // waits. The future's destructor waits for the task, so dropping the channel early blocks
    // until the parse ends.
    return std::make_unique<FutureChannel>(std::async(
        std::launch::async, [system = std::move(*system)] { return display_readings(system); }));
  };
}

DisplayQuery sdl_display_query(SDL_Window *window) {
  // The raw pointer is captured, so the window must outlive the query and any reader built from
  // it.
  return [window] { return query_sdl(window); };
}

WindowPlacement sdl_window_placement(SDL_Window *window) {
  WindowPlacement placement;
  if (window == nullptr)
    return placement;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  if (width > 0 && height > 0)
    placement.window = ui::ScreenRect{double(x), double(y), double(width), double(height)};
  SDL_Rect bounds{};
  const int index = SDL_GetWindowDisplayIndex(window);
  if (index >= 0 && SDL_GetDisplayBounds(index, &bounds) == 0)
    placement.display = frame_of(bounds);
  return placement;
}

void install_display_reader(ui::MonitorState &state,
                            std::function<std::unique_ptr<ui::RereadChannel>()> reader) {
  state.display_reader = std::move(reader);
  state.display_profiles = {};
  state.display_profiles.state = ui::DisplayProfiles::State::Pending;
  // The reader is called through the state, so it must be stored first, and it must not be empty,
  // since calling an empty std::function throws.
  state.pending_reread = state.display_reader();
}

} // namespace app
