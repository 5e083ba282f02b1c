/*
 * Keeps the display profile readings in MonitorState up to date without blocking the frame.
 * poll_display_profiles collects a finished read, follows the display the window is on, and starts
 * a new read when the window regains focus or the readings are stale. monitor_refresh_hook just
 * notes focus and staleness in the shared state and asks for a repaint. A finished read goes
 * through refresh_display_profile, which stores it and may post a notice about displays without a
 * profile.
 */
#include "editor_ui/monitor_poll.hpp"

#include "editor_ui/log.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_controls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace ui {
namespace {

bool stale(const MonitorState &s, const MonitorFrame &f) {
  return display_readings_stale(s.display_profiles, f.window_rect, f.monitor_size);
}

// Needs a pending read. While there is no answer it asks for another look in a quarter of a
// second; a reader that stopped is handled like a failed read.
void receive(MonitorState &s, WindowControls &window) {
  DisplayReadResult result = std::unexpected(std::string());
  switch (s.pending_reread->poll(result)) {
  case RereadChannel::Poll::Nothing:
    window.request_repaint_after(0.25);
    return;
  case RereadChannel::Poll::Dropped:
    result = std::unexpected(std::string("the display profile reader stopped without an answer"));
    break;
  case RereadChannel::Poll::Arrived:
    break;
  }
  // Cleared before the result is applied, so start_reread can begin another read.
  s.pending_reread.reset();
  refresh_display_profile(s, std::move(result));
  window.request_repaint();
}

void track_main_display(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (!f.window_rect) {
    if (s.main_display) {
      s.main_display.reset();
      window.request_repaint();
    }
    return;
  }
  const auto found = display_for_rect(s.display_profiles.displays, *f.window_rect);
  // Repaints just on a change of display, as an unconditional request would keep the window
  // redrawing.
  if (found != s.main_display) {
    s.main_display = found;
    window.request_repaint();
  }
}

// Runs one read at a time and leaves 30 seconds between starts unless forced.
void start_reread(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (s.pending_reread)
    return;
  if (!s.reread_forced && s.last_reread_time) {
    // With the last read at 100 and now at 112, the wait is 18 seconds. The early return leaves
    // reread_wanted set, so a later poll tries again.
    const double wait = *s.last_reread_time + 30 - f.now;
    if (wait > 0) {
      window.request_repaint_after(wait);
      return;
    }
  }
  // Both flags are cleared even when no reader is installed, so the request is not repeated each
  // frame.
  s.reread_wanted = s.reread_forced = false;
  if (s.display_reader) {
    s.last_reread_time = f.now;
    s.pending_reread = s.display_reader();
  }
  if (s.pending_reread)
    window.request_repaint_after(0.25);
}

// A failed read does not discard good readings: Found or Retained becomes Retained with the old
// displays, any other state becomes Failed. The reason is stored in both cases.
void apply_reading(MonitorState &s, DisplayReadResult result) {
  using State = DisplayProfiles::State;
  if (result) {
    s.display_profiles = std::move(*result);
    return;
  }
  const bool had_readings =
      s.display_profiles.state == State::Found || s.display_profiles.state == State::Retained;
  if (had_readings) {
    log(LogLevel::Warning, "lumivandre_editor_ui::monitor_status",
        fmt::format("re-reading the display profiles failed: {}; keeping the previous ones",
                    result.error()));
    s.display_profiles.state = State::Retained;
  } else {
    s.display_profiles.state = State::Failed;
  }
  s.display_profiles.reason = result.error();
}

std::string joined_names(const std::vector<std::string> &names) {
  std::string out;
  for (const std::string &name : names)
    out += (out.empty() ? "" : ", ") + name;
  return out;
}

} // namespace

// Reports a display once per id and name for the life of the state, and changes the state by
// recording it.
std::optional<ProfileNotice> unprofiled_display_notice(MonitorState &s) {
  const std::string mode = s.monitor_mode ? s.monitor_mode() : std::string("auto");
  std::vector<std::string> names;
  bool any = false;
  for (const DisplayReading &display : s.display_profiles.displays) {
    if (resolve_display_profile(s.display_profiles, display.id, mode).source != "fallback")
      continue;
    std::pair<std::uint32_t, std::string> key(display.id, display.name);
    if (std::ranges::find(s.reported_without_profile, key) != s.reported_without_profile.end())
      continue;
    s.reported_without_profile.push_back(std::move(key));
    // Kept apart from the names, because a display without a name still calls for a notice, then
    // with the general text.
    any = true;
    if (!display.name.empty())
      names.push_back(display.name);
  }
  if (!any)
    return std::nullopt;
  ProfileNotice notice{std::string(tr("Display profile not used")), {}};
  notice.text =
      names.empty()
          ? std::string(tr(
                "The canvas is shown as sRGB. Choose a monitor profile in Edit › Color Settings."))
          : fill_placeholders(tr("The canvas on {display} is shown as sRGB. Choose a monitor "
                                 "profile in Edit › Color Settings."),
                              {{"display", joined_names(names)}});
  return notice;
}

void refresh_display_profile(MonitorState &s, DisplayReadResult result) {
  apply_reading(s, std::move(result));
  // Checked before the notice is built, so displays are not marked as reported while nobody can
  // show the message.
  if (!s.post_notice)
    return;
  if (auto notice = unprofiled_display_notice(s))
    s.post_notice(std::move(notice->title), std::move(notice->text));
}

// The pending answer is taken first, so the display lookup and the stale test below work on the
// newest readings.
void poll_display_profiles(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (s.pending_reread)
    receive(s, window);
  track_main_display(s, f, window);
  bool focused = f.focused;
  // Focus seen by the hook counts for one poll: the exchange reads the flag and clears it.
  if (!focused)
    focused = std::exchange(s.focus_seen_by_canvas, false);
  else
    s.focus_seen_by_canvas = false;
  if (focused) {
    // Just the step from Unfocused to Focused asks for a read, so the first poll with focus does
    // not if no unfocused one came before.
    if (s.focus_state == MonitorState::Focus::Unfocused) {
      s.focus_state = MonitorState::Focus::Focused;
      s.reread_wanted = true;
      start_reread(s, f, window);
      return;
    }
    s.focus_state = MonitorState::Focus::Focused;
  } else {
    s.focus_state = MonitorState::Focus::Unfocused;
  }
  if (stale(s, f))
    s.reread_wanted = true;
  else if (!s.reread_wanted && !s.reread_forced)
    return;
  start_reread(s, f, window);
}

void monitor_refresh_hook(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (f.focused) {
    s.focus_seen_by_canvas = true;
    // The test on reread_wanted keeps a stale state from asking for a repaint on each call while a
    // read is already wanted.
    if (stale(s, f) && !s.reread_wanted) {
      s.reread_wanted = true;
      window.request_repaint();
    } else if (s.focus_state == MonitorState::Focus::Unfocused) {
      // The repaint gives poll_display_profiles the chance to notice the regained focus.
      window.request_repaint();
    }
    return;
  }
  if (stale(s, f) && !s.reread_wanted) {
    s.reread_wanted = true;
    window.request_repaint();
  }
}

} // namespace ui
