#pragma once
// What the window keeps for the control methods that act on it: the simulated input waiting to
// be delivered, the replies parked until that input has been consumed, the screenshot requests
// with their timers and the captured images, the window commands the start-up installs, and
// the figures the window inspection reports. Main thread only.

#include "app/pen_state.hpp"

#include "engine/channel.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

using ReplySender = std::shared_ptr<engine::Sender<nlohmann::json>>;

struct InputModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

// Window positions are in points.
struct PointerMoved {
  float x = 0;
  float y = 0;
};
struct PointerButtonEvent {
  float x = 0;
  float y = 0;
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  InputModifiers modifiers;
};
struct KeyEvent {
  int scancode = 0; // the toolkit's key index
  bool pressed = false;
  InputModifiers modifiers;
};
struct TextEvent {
  std::string text;
};
using InjectedEvent = std::variant<PointerMoved, PointerButtonEvent, KeyEvent, TextEvent>;

struct ScreenshotTimer {
  std::uint64_t serial = 0;
  double due_ms = 0; // process clock
  std::uint32_t frames_waited = 0;
};
struct ScreenshotReplyEntry {
  std::optional<std::string> path;
  std::uint64_t serial = 0;
  ReplySender reply;
};
// The window's picture, rows from the top, 8-bit RGBA.
struct CapturedImage {
  std::uint64_t serial = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Commands to the main window; empty members do nothing (a window state without a window).
struct WindowCommands {
  std::function<void()> focus;
  std::function<void(float width, float height)> resize;
  std::function<void()> repaint;
};

// The UI pass's duration: smoothed, and the longest of roughly the last second.
struct FrameStats {
  double average_ms = 0;
  double peak_ms = 0;
  double window_peak_ms = 0;   // the longest of the current second
  double previous_peak_ms = 0; // the longest of the second before
  double window_start_s = 0;
  double last_frame_s = 0;
};

// The canvas's last refresh: the document's whole picture composed and sent to the window.
struct CanvasRefresh {
  std::string kind;
  std::uint64_t pixels = 0;
  double composite_ms = 0;
  double upload_ms = 0;
  std::uint64_t uploads = 0; // every refresh so far
};

struct ControlWindowState {
  std::vector<InjectedEvent> injected_input;
  std::vector<ReplySender> parked_replies;
  std::vector<ScreenshotTimer> screenshot_timers;
  std::vector<ScreenshotReplyEntry> screenshot_replies;
  std::vector<std::uint64_t> screenshot_commands; // captures the window takes after this frame
  std::vector<CapturedImage> screenshot_events;   // captures the next logic pass receives
  // Where simulated input left the pointer and its buttons, held until real pointer input.
  std::optional<std::array<float, 2>> pointer;
  std::array<bool, 3> buttons_down{};
  bool modifiers_set = false;
  WindowCommands commands;
  FrameStats frame;
  float fps = 0;
  CanvasRefresh refresh;
  int theme = 0;                              // the interface theme the frame last drew
  std::map<std::uint64_t, float> canvas_zoom; // by document id, as the canvas last drew it
  // Set while the frame handles input the control protocol injected; cleared when the frame
  // has been drawn. Commands run meanwhile are checked like control requests.
  bool automation_input_frame = false;
  std::shared_ptr<PenState> pen = std::make_shared<PenState>();
};

// The window keeps drawing frames while simulated input waits or a reply waits for a frame.
[[nodiscard]] bool control_wants_frames(const ControlWindowState &state);

// One UI pass of `ms` that ended at `now_s` (seconds): the smoothed duration, the peak of
// roughly the last second and the frame rate.
void record_ui_pass(ControlWindowState &state, double ms, double now_s);

// The end of the drawing pass: the frame's injected input has been handled; once the simulated
// input has all been delivered, every parked reply is answered with null, in order; until then
// another frame is asked for.
void answer_parked_replies(ControlWindowState &state);

} // namespace app
