#pragma once
// Requests the chrome makes of the window library and the frame loop. The editor's frame
// serves them from SDL and ImGui; tests record them. None of them waits for an answer.

namespace ui {

class WindowControls {
public:
  virtual ~WindowControls() = default;
  virtual void begin_move() = 0;
  virtual void set_minimized() = 0;
  virtual void set_maximized(bool maximized) = 0;
  // The maximised state the window library last reported (false when none).
  [[nodiscard]] virtual bool window_is_maximized() const = 0;
  virtual void set_default_cursor() = 0;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(double seconds) = 0;
};

} // namespace ui
