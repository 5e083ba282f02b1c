#pragma once
// The screen colour picker's capture facility over Xlib, on a connection of its own opened
// when the facility is asked for its displays (on the picker's worker thread). Each X screen
// of DISPLAY is one display, at (0, 0) since X screens share no desktop, with scale 1 (X11
// windows are drawn one point to one pixel) and its root window's size; a capture reads the
// root window with XGetImage and converts the visual's pixels through its masks. Without an X
// server the facility fails with "no X server answers on DISPLAY".

#include "app/screen_color.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace app {

[[nodiscard]] CaptureFacility x11_capture_facility();

// The colour of the screen pixel at (x, y) of the default X screen, read as a 1 x 1 picture.
[[nodiscard]] std::expected<std::array<std::uint8_t, 3>, std::string>
x11_screen_color_at(std::int32_t x, std::int32_t y);

} // namespace app
