#pragma once
// The window's screen colour pick, the routine behind the colour editors' "Pick screen color".
// A requester (a Color Picker dialog, by its id) asks for a pick through the hooks; the next
// frame's update starts a run of the services record's screen colour picker and keeps its
// handle, and later frames poll the run's one result without waiting. While the captured
// pictures are held the window lets the user pick: the pixel under the desktop pointer is read
// from the captures and handed to the requester, which takes it once on a later frame.
//
// Starting a new run stops and drops the handle held before. Cancelling sets the run's `stop`
// flag and drops its handle, so a worker still capturing ends early and its message goes
// nowhere. A run that ends in failure answers its text for the window to show; a stopped run
// ends silently. Main thread only; the hooks keep a pointer to the state, which must outlive
// them (the window's state does).

#include "app/screen_color.hpp"

#include "editor_ui/screen_color_pick.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct ScreenPicker {
  std::uint64_t requested = 0; // asked for through the hooks, started by the next update
  std::uint64_t active = 0;    // the requester of the running pick; 0 while idle
  std::optional<ScreenPickerHandle> handle;
  std::vector<CapturedDisplay> displays; // the captures picked from; empty until they arrive
  std::optional<std::pair<std::uint64_t, std::array<float, 3>>> result; // requester, sRGB 0..1
};

// A point of the desktop in the toolkit's points (the window's origin plus the pointer's offset).
using DesktopPoint = std::pair<float, float>;

// One pixel of a captured picture.
struct CapturePixel {
  const CapturedDisplay *display = nullptr;
  std::uint32_t column = 0;
  std::uint32_t row = 0;
};

// The hooks the colour editors use; `start` stays empty without a capture service, which
// leaves their button disabled.
[[nodiscard]] ui::ScreenColorPick screen_pick_hooks(ScreenPicker &picker, bool available);

// Once per frame: starts a requested pick with `start_run` (a request without it is dropped)
// and takes the running pick's result when it has come. Answers a failure's text.
[[nodiscard]] std::optional<std::string>
screen_picker_update(ScreenPicker &picker, const std::function<ScreenPickerHandle()> &start_run);

// The user picks at `pointer` (none when the pointer's position is unknown): the captured
// colour there becomes the requester's result and the pick ends. A point on no capture ends the
// pick with "Screen pixel is out of bounds".
[[nodiscard]] std::optional<std::string> screen_picker_pick(ScreenPicker &picker,
                                                            std::optional<DesktopPoint> pointer);

void screen_picker_cancel(ScreenPicker &picker);

// A pick has been asked for or is running.
[[nodiscard]] bool screen_pick_running(const ScreenPicker &picker) noexcept;
// The captures have arrived and wait for the user's pick.
[[nodiscard]] bool screen_pick_shown(const ScreenPicker &picker) noexcept;

// The captured pixel under the point, on the first capture whose rectangle holds it.
[[nodiscard]] std::optional<CapturePixel>
capture_pixel_at(const std::vector<CapturedDisplay> &displays, DesktopPoint point);
// The RGBA bytes of the pixel `dx`, `dy` away from `at`, none beyond its picture.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> capture_rgba(const CapturePixel &at,
                                                                      int dx = 0, int dy = 0);

} // namespace app
