#pragma once
// Where the pointer is in the window's points, also beyond the window: the offset of the
// pointer's physical desktop position from the client area's top-left corner, divided by the
// pixels-per-point factor.

#include <optional>
#include <utility>

namespace app {

// `left` and `top` are the client area's corner in points, `factor` the pixels per point.
[[nodiscard]] std::pair<float, float> pointer_in_points(int px, int py, float left, float top,
                                                        float factor) noexcept;

// The hook: none when the window or its size is unknown.
[[nodiscard]] std::optional<std::pair<float, float>> pointer_position();
[[nodiscard]] bool caps_lock_on();

} // namespace app
