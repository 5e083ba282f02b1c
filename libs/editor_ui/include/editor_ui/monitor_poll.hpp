#pragma once
// When the window re-reads the monitor profiles: once per frame it notes the display the main
// window is on and whether focus came back, and starts a re-read on the reader (at most one in
// flight, at most one every 30 seconds unless forced) when the readings went stale, focus
// returned or the Color Settings dialog asked. Results are polled without waiting.

#include "editor_ui/monitor_status.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class WindowControls;

using DisplayReadResult = std::expected<DisplayProfiles, std::string>;

// The receiving end of one re-read: answers once.
class RereadChannel {
public:
  enum class Poll { Nothing, Arrived, Dropped };
  virtual ~RereadChannel() = default;
  virtual Poll poll(DisplayReadResult &out) = 0;
};

struct MonitorState {
  DisplayProfiles display_profiles;
  std::optional<std::uint32_t> main_display;
  // Starts one re-read; no channel when it starts nothing.
  std::function<std::unique_ptr<RereadChannel>()> display_reader;
  std::unique_ptr<RereadChannel> pending_reread;
  std::optional<double> last_reread_time;
  bool reread_wanted = false;
  bool reread_forced = false;
  bool focus_seen_by_canvas = false;
  enum class Focus { Unknown, Unfocused, Focused } focus_state = Focus::Unknown;
};

struct MonitorFrame {
  std::optional<ScreenFrame> window_rect;  // the main window, in the display list's units
  std::optional<ScreenFrame> monitor_size; // what the system now reports for its display
  bool focused = false;
  double now = 0;
};

// Applies a reading or a failed re-read: a failure keeps the previous readings (Retained with
// the reason, logged as a warning) or, with none, records Failed.
void refresh_display_profile(MonitorState &state, DisplayReadResult result);

void poll_display_profiles(MonitorState &state, const MonitorFrame &frame, WindowControls &window);
// The canvas widget's per-frame hook.
void monitor_refresh_hook(MonitorState &state, const MonitorFrame &frame, WindowControls &window);

} // namespace ui
