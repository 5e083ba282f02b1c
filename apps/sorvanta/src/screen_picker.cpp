/*
 * Runs one screen colour pick at a time as a state machine in ScreenPicker, where 0 in requested
 * or active means none. The start hook only notes the requester; the next screen_picker_update
 * starts the capture and polls its channel, as later calls do. Once displays is filled,
 * screen_picker_pick turns a pointer position into a colour, stores it in result and ends the
 * pick. The same requester then collects it through the take hook.
 */
#include "app/screen_picker.hpp"

#include <cmath>
#include <type_traits>

namespace app {

namespace {

// Raises the flag before dropping the handle, because the run sees only the shared flag and would
// otherwise capture on.
void stop_run(ScreenPicker &picker) {
  if (picker.handle)
    picker.handle->stop->store(true);
  picker.handle.reset();
}

void end_pick(ScreenPicker &picker) {
  stop_run(picker);
  picker.displays.clear();
  picker.active = 0;
}

void start_pick(ScreenPicker &picker, const std::function<ScreenPickerHandle()> &start_run) {
  // The request is consumed even without a start_run; an active pick then goes on, but an
  // uncollected result is gone.
  const std::uint64_t requester = std::exchange(picker.requested, 0);
  picker.result.reset();
  if (!start_run)
    return;
  end_pick(picker);
  picker.handle.emplace(start_run());
  picker.active = requester;
}

// What the run's message makes of the pick; a failure's text.
std::optional<std::string> take_message(ScreenPicker &picker, ScreenCaptureResult message) {
  // The run has delivered its message, so the handle goes without raising stop. active stays set,
  // and together with filled displays makes screen_pick_shown true.
  picker.handle.reset();
  return std::visit(
      [&picker](auto &kind) -> std::optional<std::string> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Captured>) {
          if (kind.displays.empty()) {
            end_pick(picker);
            return std::string("No supported screen is available");
          }
          picker.displays = std::move(kind.displays);
          return std::nullopt;
        } else if constexpr (std::is_same_v<Kind, Stopped>) {
          end_pick(picker);
          return std::nullopt;
        } else {
          end_pick(picker);
          return std::move(kind.text);
        }
      },
      message);
}

} // namespace

ui::ScreenColorPick screen_pick_hooks(ScreenPicker &picker, bool available) {
  ui::ScreenColorPick hooks;
  // The hooks keep this raw pointer, so picker must outlive them and stay at the same address.
  ScreenPicker *state = &picker;
  if (available)
    hooks.start = [state](std::uint64_t requester) { state->requested = requester; };
  hooks.take = [state](std::uint64_t requester) -> std::optional<std::array<float, 3>> {
    // Another requester's result is left for its owner; a matching one is handed out once.
    if (!state->result || state->result->first != requester)
      return std::nullopt;
    const auto colour = state->result->second;
    state->result.reset();
    return colour;
  };
  hooks.busy = [state] { return screen_pick_running(*state); };
  return hooks;
}

std::optional<std::string>
screen_picker_update(ScreenPicker &picker, const std::function<ScreenPickerHandle()> &start_run) {
  if (picker.requested != 0)
    start_pick(picker, start_run);
  if (!picker.handle)
    return std::nullopt;
  std::optional<ScreenCaptureResult> message;
  switch (picker.handle->results.try_receive(message)) {
  case engine::ReceiveStatus::Empty:
    return std::nullopt;
  case engine::ReceiveStatus::Closed:
    end_pick(picker);
    return std::string("Screen color picker disconnected");
  case engine::ReceiveStatus::Message:
    break;
  }
  return take_message(picker, std::move(*message));
}

std::optional<std::string> screen_picker_pick(ScreenPicker &picker,
                                              std::optional<DesktopPoint> pointer) {
  if (!screen_pick_shown(picker))
    return std::nullopt;
  const auto at = pointer ? capture_pixel_at(picker.displays, *pointer) : std::nullopt;
  const auto rgba = at ? capture_rgba(*at) : std::nullopt;
  // Saved before end_pick zeroes active. rgba is already a copy, so it outlives the displays that
  // at points into. A miss ends the pick too.
  const std::uint64_t requester = picker.active;
  end_pick(picker);
  if (!rgba)
    return std::string("Screen pixel is out of bounds");
  // Bytes 51, 102 and 255 become 0.2, 0.4 and 1.0.
  picker.result = {requester, {(*rgba)[0] / 255.0f, (*rgba)[1] / 255.0f, (*rgba)[2] / 255.0f}};
  return std::nullopt;
}

void screen_picker_cancel(ScreenPicker &picker) {
  picker.requested = 0;
  end_pick(picker);
}

bool screen_pick_running(const ScreenPicker &picker) noexcept {
  return picker.requested != 0 || picker.active != 0;
}

bool screen_pick_shown(const ScreenPicker &picker) noexcept {
  return picker.active != 0 && !picker.displays.empty();
}

std::optional<CapturePixel> capture_pixel_at(const std::vector<CapturedDisplay> &displays,
                                             DesktopPoint point) {
  for (const CapturedDisplay &display : displays) {
    // u and v are fractions of the display: with rect {1920, 0, 1920, 1080} and a 3840 x 2160
    // image, point (2880, 540) gives 0.5 for both, so column 1920, row 1080.
    const float u = (point.first - display.rect[0]) / display.rect[2];
    const float v = (point.second - display.rect[1]) / display.rect[3];
    // The half-open range gives a shared edge to the display that starts there, and the negated
    // test also skips NaN.
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1))
      continue;
    const auto column = static_cast<std::uint32_t>(std::floor(u * float(display.image_width)));
    const auto row = static_cast<std::uint32_t>(std::floor(v * float(display.image_height)));
    // Float rounding can land one past the last pixel at the far edge.
    return CapturePixel{&display, std::min(column, display.image_width - 1),
                        std::min(row, display.image_height - 1)};
  }
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 4>> capture_rgba(const CapturePixel &at, int dx, int dy) {
  const CapturedDisplay &display = *at.display;
  // Signed 64-bit sums let a negative dx or dy fall below 0 and be refused instead of wrapping
  // round.
  const std::int64_t column = std::int64_t(at.column) + dx;
  const std::int64_t row = std::int64_t(at.row) + dy;
  if (column < 0 || row < 0 || column >= display.image_width || row >= display.image_height)
    return std::nullopt;
  // Four bytes a pixel, rows without padding: row 1, column 2 at width 3840 starts at byte 15,368.
  // The size test then covers a buffer shorter than the dimensions claim.
  const std::size_t offset = (std::size_t(row) * display.image_width + std::size_t(column)) * 4;
  if (offset + 4 > display.pixels.size())
    return std::nullopt;
  return std::array<std::uint8_t, 4>{display.pixels[offset], display.pixels[offset + 1],
                                     display.pixels[offset + 2], display.pixels[offset + 3]};
}

} // namespace app
