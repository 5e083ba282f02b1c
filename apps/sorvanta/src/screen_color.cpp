/*
 * Captures the displays on a background thread and sends one result, Captured, Failed or Stopped,
 * through a channel to the holder of the handle. capture_displays first checks all reported sizes
 * against a pixel budget, then captures one display at a time, so an oversized set fails before a
 * picture is taken. The handle and the thread share an atomic stop flag. A failure or stop
 * discards the pictures taken so far.
 */
#include "app/screen_color.hpp"

#include "app/app_logger.hpp"

#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace app {

namespace {

const std::string kOneTooLarge = "Screen capture exceeds the 64 MP memory budget";
const std::string kAllTooLarge = "Combined displays exceed the screen picker memory budget";

// The budget fault of one more picture of width x height, or none.
std::optional<std::string> over_budget(std::uint64_t width, std::uint64_t height,
                                       std::uint64_t &total) {
  // Two 3840 x 2160 pictures bring total to 8,294,400 and then 16,588,800. A picture with a zero
  // side is refused with the same text as one that is too large.
  const std::uint64_t pixels = width * height;
  if (pixels == 0 || pixels > kScreenPixelBudget)
    return kOneTooLarge;
  total += pixels;
  if (total > kScreenPixelBudget)
    return kAllTooLarge;
  return std::nullopt;
}

std::optional<std::uint32_t> matching_index(const std::vector<DisplayGeometry> &geometry,
                                            std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height) {
  // Position and size must all agree, in units from before scaling. The first match wins; a
  // display without one is still captured, with no index.
  for (const auto &entry : geometry)
    if (entry.x == x && entry.y == y && entry.width == width && entry.height == height)
      return entry.index;
  return std::nullopt;
}

} // namespace

ScreenCaptureResult capture_displays(const CaptureFacility &facility,
                                     const std::vector<DisplayGeometry> &geometry,
                                     const std::atomic<bool> &stop) {
  auto displays = facility();
  if (!displays)
    return Failed{displays.error()};
  if (displays->empty() || displays->size() > kMaxDisplays)
    return Failed{"No supported screen is available"};
  std::uint64_t planned = 0;
  for (const auto &display : *displays) {
    const auto size = display.size();
    if (!size)
      return Failed{size.error()};
    if (auto fault = over_budget(size->first, size->second, planned))
      return Failed{*fault};
  }
  std::vector<CapturedDisplay> captured;
  // Counted again from the pictures themselves, whose dimensions may differ from the reported
  // sizes.
  std::uint64_t taken = 0;
  for (const auto &display : *displays) {
    // A capture in progress isn't interrupted; the flag takes effect before the next display.
    if (stop.load())
      return Stopped{};
    const auto size = display.size();
    if (!size)
      return Failed{size.error()};
    const auto scale = display.scale();
    if (!scale)
      return Failed{scale.error()};
    // NaN and infinity fail isfinite; they or a zero would spoil the divisions below.
    if (!std::isfinite(*scale) || *scale <= 0 || *scale > 16)
      return Failed{"Invalid display scale"};
    auto picture = display.capture();
    if (!picture)
      return Failed{"Screen capture failed: " + picture.error()};
    auto &[pixels, width, height] = *picture;
    if (auto fault = over_budget(width, height, taken))
      return Failed{*fault};
    const auto position = display.position();
    if (!position)
      return Failed{position.error()};
    CapturedDisplay out;
    out.display =
        matching_index(geometry, position->first, position->second, size->first, size->second);
    out.pixels = std::move(pixels);
    // The rectangle is in scaled desktop units, the image in its own pixels: at scale 2, a 3840 x
    // 2160 display at (3840, 0) gets rect {1920, 0, 1920, 1080}.
    const float factor = static_cast<float>(*scale);
    out.rect[0] = static_cast<float>(position->first) / factor;
    out.rect[1] = static_cast<float>(position->second) / factor;
    out.rect[2] = static_cast<float>(size->first) / factor;
    out.rect[3] = static_cast<float>(size->second) / factor;
    out.image_width = width;
    out.image_height = height;
    captured.push_back(std::move(out));
  }
  return Captured{std::move(captured)};
}

ScreenPickerHandle screen_color_picker(CaptureFacility facility,
                                       std::vector<DisplayGeometry> geometry,
                                       std::function<void()> repaint) {
  auto [sender, receiver] = engine::make_channel<ScreenCaptureResult>();
  ScreenPickerHandle handle{std::move(receiver), std::make_shared<std::atomic<bool>>(false)};
  // Shared so that the catch below can still send when the thread fails to start and its closure
  // is destroyed.
  auto shared_sender = std::make_shared<engine::Sender<ScreenCaptureResult>>(std::move(sender));
  try {
    std::thread([shared_sender, facility = std::move(facility), geometry = std::move(geometry),
                 stop = handle.stop, repaint = std::move(repaint)] {
      set_thread_name("screen-color-picker");
      ScreenCaptureResult result;
      try {
        result = capture_displays(facility, geometry, *stop);
      } catch (const std::exception &fault) {
        result = Failed{std::string("Screen capture failed: ") + fault.what()};
      }
      (void)shared_sender->send(std::move(result));
      // The result is sent first, so the repaint can find it in the channel.
      if (repaint)
        repaint();
    }).detach();
  } catch (const std::system_error &error) {
    (void)shared_sender->send(
        Failed{"Could not start screen color picker: " + error.code().message()});
  }
  return handle;
}

} // namespace app
