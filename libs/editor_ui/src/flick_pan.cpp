/*
 * Turns the end of a drag into a glide that slows down by itself. flick_step is a state machine
 * advanced once per call: dragging collects samples, the first call after the drag derives a
 * velocity from them, and later calls return displacements until the speed runs out. flick_pan
 * keeps one state per id in window memory, feeds it ImGui's clock and input, and requests a
 * repaint while more movement is expected.
 */
#include "editor_ui/flick_pan.hpp"

#include "editor_ui/window_controls.hpp"
#include "editor_ui/window_memory.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// Age limit in seconds: a pointer held still before letting go has no recent movement left to
// average, so no glide starts.
constexpr double kWindow = 0.08;
constexpr float kMaxSpeed = 6000, kStartSpeed = 150, kStopSpeed = 15, kDecay = 0.18f;

bool finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

void drop_old(std::vector<FlickSample> &samples, double now) {
  std::erase_if(samples, [&](const FlickSample &s) { return now - s.time > kWindow; });
}

// Averages over all kept samples rather than the last one: 50 units over 0.08 s give 625 per
// second, which is above kStartSpeed, so the glide begins.
void release(FlickState &s, double now, bool enabled) {
  s.was_dragging = false;
  s.velocity = {};
  drop_old(s.samples, now);
  float mx = 0, my = 0, t = 0;
  for (const FlickSample &sample : s.samples) {
    mx += sample.dx;
    my += sample.dy;
    t += sample.dt;
  }
  // A lone first sample has a dt of 0, and dividing by it would give no usable velocity.
  if (t > 0.0001f && finite(mx / t, my / t)) {
    s.velocity.dx = mx / t;
    s.velocity.dy = my / t;
    const float speed = std::hypot(s.velocity.dx, s.velocity.dy);
    // One factor for both axes keeps the direction: a speed of 9000 scales each by 2/3.
    if (speed > kMaxSpeed) {
      s.velocity.dx *= kMaxSpeed / speed;
      s.velocity.dy *= kMaxSpeed / speed;
    }
  }
  s.samples.clear();
  s.flinging = enabled && std::hypot(s.velocity.dx, s.velocity.dy) >= kStartSpeed;
}

} // namespace

FlickOutput flick_step(FlickState &s, const FlickInput &in) {
  FlickOutput out;
  double dt = s.last_time ? in.now - *s.last_time : 0.0;
  // A clock that steps back counts as 0, and a long stall as at most 0.1 s, so the glide cannot
  // leap.
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.1) : 0.0;
  if (in.dragging) {
    s.flinging = false;
    s.was_dragging = true;
    if (finite(in.dx, in.dy))
      s.samples.push_back({in.now, static_cast<float>(dt), in.dx, in.dy});
    drop_old(s.samples, in.now);
    out.request_frame = !(in.dx == 0 && in.dy == 0);
  } else {
    if (s.was_dragging)
      release(s, in.now, in.enabled);
    // Checked after release, so a press in the very frame the drag ends also cancels the new
    // glide.
    if (in.key_pressed || in.button_pressed || !in.enabled) {
      s.flinging = false;
      s.samples.clear();
    } else if (s.flinging) {
      // Integrates the exponential decay exactly, so the distance does not depend on the frame
      // rate. At 1000 per second and dt 0.016, d is about 0.915 and the step about 15.3.
      const float d = std::exp(static_cast<float>(dt) / -kDecay);
      const float px = (1 - d) * kDecay * s.velocity.dx, py = (1 - d) * kDecay * s.velocity.dy;
      s.velocity.dx *= d;
      s.velocity.dy *= d;
      s.flinging = finite(s.velocity.dx, s.velocity.dy) &&
                   std::hypot(s.velocity.dx, s.velocity.dy) >= kStopSpeed;
      if (finite(px, py))
        out.displacement = std::pair<float, float>{px, py};
      out.request_frame = s.flinging;
    }
  }
  s.last_time = in.now;
  return out;
}

std::optional<std::pair<float, float>> flick_pan(unsigned id, bool dragging, float dx, float dy,
                                                 bool enabled, WindowControls &window) {
  FlickState &state = window_memory().get<FlickState>("flick-pan", id);
  const ImGuiIO &io = ImGui::GetIO();
  bool key = false;
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
    key = key || ImGui::IsKeyPressed(k, false);
  bool button = false;
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
    button = button || io.MouseClicked[b];
  const FlickOutput out =
      flick_step(state, {ImGui::GetTime(), dragging, dx, dy, enabled, key, button});
  if (out.request_frame)
    window.request_repaint();
  return out.displacement;
}

} // namespace ui
