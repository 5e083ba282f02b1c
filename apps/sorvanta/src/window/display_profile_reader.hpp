#pragma once
// The window's display-profile reader: the display list, their names and frames, and the ICC
// profile of the display that holds the window, as SDL reports them. The system is asked on the
// main thread (SDL's video calls are not thread-safe); the profile is parsed on a worker thread
// and the reading answers once through its channel.

#include "editor_ui/monitor_poll.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace app {

// What the system reported, before the profile is parsed.
struct SystemDisplays {
  struct Display {
    std::string name;
    ui::ScreenRect frame;
  };
  std::vector<Display> displays; // in the system's order; the index is the reading's id
  std::optional<std::size_t> window_display;
  std::vector<std::uint8_t> window_icc; // empty: no profile on the window's display
};

using DisplayQuery = std::function<std::expected<SystemDisplays, std::string>()>;

// The readings of `system`: a display without ICC bytes has no profile; bytes that do not parse
// fail the reading with a reason naming the display.
[[nodiscard]] ui::DisplayReadResult display_readings(const SystemDisplays &system);

// A reader for `ui::MonitorState::display_reader`: every call asks `query` and answers through a
// new channel.
[[nodiscard]] std::function<std::unique_ptr<ui::RereadChannel>()>
display_profile_reader(DisplayQuery query);

// The query served by SDL for `window`.
[[nodiscard]] DisplayQuery sdl_display_query(SDL_Window *window);

// The window's rectangle and the current bounds of its display, in the display list's
// coordinates; each none when SDL does not know it.
struct WindowPlacement {
  std::optional<ui::ScreenRect> window;
  std::optional<ui::ScreenRect> display;
};
[[nodiscard]] WindowPlacement sdl_window_placement(SDL_Window *window);

// Installs `reader` in `state` and starts the first reading, which leaves the state Pending.
void install_display_reader(ui::MonitorState &state,
                            std::function<std::unique_ptr<ui::RereadChannel>()> reader);

} // namespace app
