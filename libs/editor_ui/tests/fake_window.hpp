/*
 * Lets chrome code run without a real window: the overrides only count calls or keep their
 * arguments, in call order, for a test to read afterwards.
 */
#pragma once
// A WindowControls that records what the chrome asked of the window.

#include "editor_ui/window_controls.hpp"

#include <vector>

namespace ui_test {

struct FakeWindow : ui::WindowControls {
  bool maximized = false;
  int moves = 0, minimizes = 0, cursor_resets = 0, repaints = 0;
  std::vector<bool> maximize_requests;
  std::vector<double> delayed_repaints;

  void begin_move() override { ++moves; }
  void set_minimized() override { ++minimizes; }
  // Leaves maximized unchanged, so window_is_maximized keeps reporting what the test set.
  void set_maximized(bool m) override { maximize_requests.push_back(m); }
  bool window_is_maximized() const override { return maximized; }
  void set_default_cursor() override { ++cursor_resets; }
  void request_repaint() override { ++repaints; }
  void request_repaint_after(double s) override { delayed_repaints.push_back(s); }
};

} // namespace ui_test
