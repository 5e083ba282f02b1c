#pragma once
// The window's status bar. In the pro themes (the palette's `pill`) it is an 18-point strip
// holding the status readouts; in every other theme the window draws its own items there,
// which the caller passes.

#include "editor_ui/status_readouts.hpp"

#include <functional>

namespace ui {

inline constexpr float kCompactStatusBarHeight = 18.0f;

// Draws the bar at the cursor of the current window.
void status_bar(StatusInput &input, const std::function<void()> &own_items);

} // namespace ui
