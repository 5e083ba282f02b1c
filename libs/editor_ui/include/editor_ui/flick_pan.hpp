#pragma once
// A thrown hand-pan keeps gliding after the release and slows down smoothly (time constant
// 0.18 s). The speed is measured over the last 0.08 s of the drag, capped at 6000 per second;
// a throw slower than 150 per second does not glide, and a glide ends below 15 per second, on
// any key or pointer-button press, or when the preference is off.

#include <optional>
#include <vector>

namespace ui {

class WindowControls;

struct FlickSample {
  double time;
  float dt, dx, dy;
};

struct FlickState {
  std::optional<double> last_time;
  std::vector<FlickSample> samples;
  bool flinging = false;
  struct {
    float dx = 0, dy = 0; // per second
  } velocity;
  bool was_dragging = false;
};

struct FlickInput {
  double now = 0;
  bool dragging = false;
  float dx = 0, dy = 0;
  bool enabled = true;
  bool key_pressed = false;    // any key press in this frame's input
  bool button_pressed = false; // any pointer-button press in this frame's input
};

struct FlickOutput {
  std::optional<std::pair<float, float>> displacement;
  bool request_frame = false;
};

[[nodiscard]] FlickOutput flick_step(FlickState &state, const FlickInput &input);

// The per-canvas call: state kept in the window memory under `id`, time and input from ImGui.
std::optional<std::pair<float, float>> flick_pan(unsigned id, bool dragging, float dx, float dy,
                                                 bool enabled, WindowControls &window);

} // namespace ui
