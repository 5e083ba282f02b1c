#pragma once
// The window's screen colour pick as the colour editors use it: a requester starts a pick and,
// on a later frame, takes the colour the finished pick delivered to it. The capture, the loupe
// and the click that picks belong to the window; a window without a capture facility leaves
// the hooks empty and the button stays disabled.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ui {

struct ScreenColorPick {
  // Starts a pick on behalf of the requester.
  std::function<void(std::uint64_t requester)> start;
  // The colour (sRGB, 0..1) of a finished pick the requester asked for, handed out once.
  std::function<std::optional<std::array<float, 3>>(std::uint64_t requester)> take;
  // A pick is being requested or running: no second one may start meanwhile.
  std::function<bool()> busy;
};

} // namespace ui
