#pragma once
// The screen colour picker's capture: every display captured whole as 8-bit RGBA on a worker
// thread ("screen-color-picker"), within a budget of 64 Mi pixels per picture and for all
// pictures together, with each picture's rectangle in points. The capture facility is the
// platform's (on X11, x11_screen_capture.hpp); the services record holds the picker's hook only
// when the window is a native X11 window.

#include "engine/channel.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace app {

inline constexpr std::uint64_t kScreenPixelBudget = 67'108'864;
inline constexpr std::size_t kMaxDisplays = 16;

struct DisplayGeometry {
  std::uint32_t index = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CapturedDisplay {
  std::optional<std::uint32_t> display;
  std::vector<std::uint8_t> pixels;
  // Never filled by the worker; a buffer the window may keep for its own use of the picture.
  std::optional<std::vector<std::uint8_t>> spare_pixels;
  float rect[4] = {0, 0, 0, 0}; // left, top, width, height in points
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
};

// The run's one message: every display captured, stopped before the next display, or the text
// of the failure.
struct Captured {
  std::vector<CapturedDisplay> displays;
};
struct Stopped {};
struct Failed {
  std::string text;
};
using ScreenCaptureResult = std::variant<Captured, Stopped, Failed>;

// One display of the capture facility; every call may fail with the facility's text.
struct CaptureDisplay {
  std::function<std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string>()> size;
  std::function<std::expected<double, std::string>()> scale;
  std::function<std::expected<std::pair<std::int32_t, std::int32_t>, std::string>()> position;
  // RGBA pixels with their width and height.
  std::function<std::expected<std::tuple<std::vector<std::uint8_t>, std::uint32_t, std::uint32_t>,
                              std::string>()>
      capture;
};

using CaptureFacility = std::function<std::expected<std::vector<CaptureDisplay>, std::string>()>;

// The worker's body: one result for the run.
[[nodiscard]] ScreenCaptureResult capture_displays(const CaptureFacility &facility,
                                                   const std::vector<DisplayGeometry> &geometry,
                                                   const std::atomic<bool> &stop);

// One picker run as the window holds it: the run's one result arrives on `results`; setting
// `stop` asks the worker to stop before it captures the next display.
struct ScreenPickerHandle {
  engine::Receiver<ScreenCaptureResult> results;
  std::shared_ptr<std::atomic<bool>> stop;
};

// The hook's body: starts the worker thread and returns at once. The worker sends its one
// result and then calls `repaint`, so that the frame loop wakes for it; when the thread cannot
// start, the result is "Could not start screen color picker: {error}" and no repaint follows.
// A fault inside the capture (memory running out) ends the run as "Screen capture failed: {}".
[[nodiscard]] ScreenPickerHandle screen_color_picker(CaptureFacility facility,
                                                     std::vector<DisplayGeometry> geometry,
                                                     std::function<void()> repaint);

} // namespace app
