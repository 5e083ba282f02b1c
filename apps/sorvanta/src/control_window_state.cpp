/*
 * Tracks whether control work still needs frames, keeps smoothed timing figures for the UI passes,
 * and releases parked replies once the injected input has been used up.
 */
#include "app/control_window_state.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace app {

namespace {

// Weight of the newest pass in the smoothed figures.
constexpr double kSmoothing = 0.1;

} // namespace

// Screenshot timers need no test of their own: parking one also adds a reply entry, which stays
// until its image arrives.
bool control_wants_frames(const ControlWindowState &state) {
  return !state.injected_input.empty() || !state.parked_replies.empty() ||
         !state.screenshot_replies.empty() || !state.screenshot_commands.empty();
}

void record_ui_pass(ControlWindowState &state, double ms, double now_s) {
  FrameStats &frame = state.frame;
  const bool first = frame.last_frame_s == 0;
  // Moves a tenth of the way to the new value: an average of 10 ms and a pass of 20 ms give 11 ms.
  frame.average_ms = first ? ms : frame.average_ms + kSmoothing * (ms - frame.average_ms);
  if (now_s - frame.window_start_s >= 1.0) {
    frame.window_start_s = now_s;
    frame.previous_peak_ms = std::exchange(frame.window_peak_ms, 0.0);
  }
  frame.window_peak_ms = std::max(frame.window_peak_ms, ms);
  // Including the previous window keeps a spike from vanishing the moment a new window starts.
  frame.peak_ms = std::max(frame.window_peak_ms, frame.previous_peak_ms);
  // Guards the division below against two passes with the same time.
  if (!first && now_s > frame.last_frame_s) {
    const double rate = 1.0 / (now_s - frame.last_frame_s);
    state.fps = state.fps == 0 ? float(rate) : float(state.fps + kSmoothing * (rate - state.fps));
  }
  frame.last_frame_s = now_s;
}

void answer_parked_replies(ControlWindowState &state) {
  state.automation_input_frame = false;
  if (!state.injected_input.empty()) {
    if (state.commands.repaint)
      state.commands.repaint();
    return;
  }
  for (const ReplySender &reply : std::exchange(state.parked_replies, {}))
    if (reply)
      (void)reply->send(nlohmann::json{{"ok", true}, {"result", nullptr}});
}

} // namespace app
