#include "editor_ui/monitor_poll.hpp"

#include "editor_ui/log.hpp"
#include "editor_ui/window_controls.hpp"

#include <fmt/format.h>

#include <utility>

namespace ui {
namespace {

bool stale(const MonitorState &s, const MonitorFrame &f) {
  return display_readings_stale(s.display_profiles, f.window_rect, f.monitor_size);
}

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
  if (found != s.main_display) {
    s.main_display = found;
    window.request_repaint();
  }
}

void start_reread(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (s.pending_reread)
    return;
  if (!s.reread_forced && s.last_reread_time) {
    const double wait = *s.last_reread_time + 30 - f.now;
    if (wait > 0) {
      window.request_repaint_after(wait);
      return;
    }
  }
  s.reread_wanted = s.reread_forced = false;
  if (s.display_reader) {
    s.last_reread_time = f.now;
    s.pending_reread = s.display_reader();
  }
  if (s.pending_reread)
    window.request_repaint_after(0.25);
}

} // namespace

void refresh_display_profile(MonitorState &s, DisplayReadResult result) {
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

void poll_display_profiles(MonitorState &s, const MonitorFrame &f, WindowControls &window) {
  if (s.pending_reread)
    receive(s, window);
  track_main_display(s, f, window);
  bool focused = f.focused;
  if (!focused)
    focused = std::exchange(s.focus_seen_by_canvas, false);
  else
    s.focus_seen_by_canvas = false;
  if (focused) {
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
    if (stale(s, f) && !s.reread_wanted) {
      s.reread_wanted = true;
      window.request_repaint();
    } else if (s.focus_state == MonitorState::Focus::Unfocused) {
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
