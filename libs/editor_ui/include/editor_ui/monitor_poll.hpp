#pragma once
// When the window re-reads the monitor profiles: once per frame it notes the display the main
// window is on and whether focus came back, and starts a re-read on the reader (at most one in
// flight, at most one every 30 seconds unless forced) when the readings went stale, focus
// returned or the Color Settings dialog asked. Results are polled without waiting. Each new
// reading tells the user, once per display, when a display is shown as sRGB for want of a
// usable profile.

#include "editor_ui/monitor_status.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // The colour settings' monitor mode ("auto" or a profile); none counts as automatic.
  std::function<std::string()> monitor_mode;
  // Posts a notice (translated title and text); none: nothing is posted.
  std::function<void(std::string title, std::string text)> post_notice;
  // Displays already reported as shown without a profile, by id and name.
  std::vector<std::pair<std::uint32_t, std::string>> reported_without_profile;
};

struct ProfileNotice {
  std::string title, text;
};

// The notice about the displays of `state`'s readings that are shown without a usable profile
// and were not reported before (they are remembered as reported); none when there are none.
[[nodiscard]] std::optional<ProfileNotice> unprofiled_display_notice(MonitorState &state);

struct MonitorFrame {
  std::optional<ScreenRect> window_rect;  // the main window, in the display list's units
  std::optional<ScreenRect> monitor_size; // what the system now reports for its display
  bool focused = false;
  double now = 0;
};

// Applies a reading or a failed re-read: a failure keeps the previous readings (Retained with
// the reason, logged as a warning) or, with none, records Failed; then posts the notice about
// displays shown without a profile.
void refresh_display_profile(MonitorState &state, DisplayReadResult result);

void poll_display_profiles(MonitorState &state, const MonitorFrame &frame, WindowControls &window);
// The canvas widget's per-frame hook.
void monitor_refresh_hook(MonitorState &state, const MonitorFrame &frame, WindowControls &window);

} // namespace ui
