/*
 * Turns areas of an X root window into RGBA pictures, for whole screens and for single pixels.
 * Both paths end in capture_area(), which fetches the image, settles its channel masks, refuses
 * layouts the converter cannot read and hands the rows to rgba_from_rows(). The facility opens one
 * connection per call and shares it among the displays it returns, while the single-pixel lookup
 * opens and closes its own. Failures travel back as text.
 */
#include "x11_screen_capture.hpp"

#include "x11_clipboard_connection.hpp"
#include "x11_screen_pixels.hpp"

#include <X11/Xutil.h>

#include <memory>

namespace app {

namespace {

using Picture = std::tuple<std::vector<std::uint8_t>, std::uint32_t, std::uint32_t>;

const char *const kNoServer = "no X server answers on DISPLAY";

// XDestroyImage frees the pixel data along with the structure, so rows that point into the image
// are valid only while it lives.
struct ImageDeleter {
  void operator()(XImage *image) const noexcept { XDestroyImage(image); }
};

// The image's own masks, or the screen's default visual's when the server left them out.
VisualMasks masks_of(const XImage &image, Display *display, int screen) {
  VisualMasks masks{static_cast<std::uint32_t>(image.red_mask),
                    static_cast<std::uint32_t>(image.green_mask),
                    static_cast<std::uint32_t>(image.blue_mask)};
  // All three must be zero before the visual is consulted; a single zero mask is kept as the image
  // reports it.
  if (masks.red == 0 && masks.green == 0 && masks.blue == 0) {
    const Visual *visual = DefaultVisual(display, screen);
    masks = {static_cast<std::uint32_t>(visual->red_mask),
             static_cast<std::uint32_t>(visual->green_mask),
             static_cast<std::uint32_t>(visual->blue_mask)};
  }
  return masks;
}

std::expected<Picture, std::string> capture_area(Display *display, int screen, int x, int y,
                                                 std::uint32_t width, std::uint32_t height) {
  // The area must lie inside the root window, or the server answers with a BadMatch error instead
  // of a picture; the callers pass the full screen or a point they have checked.
  const std::unique_ptr<XImage, ImageDeleter> image(
      XGetImage(display, RootWindow(display, screen), x, y, width, height, AllPlanes, ZPixmap));
  if (!image)
    return std::unexpected("the X server sent no picture of the screen");
  const VisualMasks masks = masks_of(*image, display, screen);
  const int bits = image->bits_per_pixel;
  // pixel_at() reads whole bytes, so depths such as 8 bits are refused here. Masks that are still
  // all zero mean that pixel values carry no colour bits to extract.
  if ((bits != 16 && bits != 24 && bits != 32) || (masks.red | masks.green | masks.blue) == 0)
    return std::unexpected("the screen's X visual has no true-colour pixels");
  // bytes_per_line is passed separately because the server may pad each row beyond width times the
  // pixel size.
  const ImageRows rows{
      reinterpret_cast<const std::uint8_t *>(image->data), width, height,
      static_cast<std::size_t>(image->bytes_per_line),     bits,  image->byte_order == MSBFirst};
  // Widening the first factor keeps the product out of 32-bit arithmetic; 1920 x 1080 gives
  // 8294400 bytes.
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  rgba_from_rows(rows, masks, rgba);
  return Picture{std::move(rgba), width, height};
}

std::pair<std::uint32_t, std::uint32_t> screen_size(Display *display, int screen) {
  return {static_cast<std::uint32_t>(DisplayWidth(display, screen)),
          static_cast<std::uint32_t>(DisplayHeight(display, screen))};
}

// The size and capture closures each hold the shared connection, so it stays open until the last
// of them is gone, even after the facility's call has returned.
CaptureDisplay x11_display(std::shared_ptr<X11Connection> connection, int screen) {
  CaptureDisplay display;
  display.size = [connection,
                  screen]() -> std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> {
    return screen_size(connection->display(), screen);
  };
  display.scale = []() -> std::expected<double, std::string> { return 1.0; };
  display.position = []() -> std::expected<std::pair<std::int32_t, std::int32_t>, std::string> {
    return std::pair{0, 0};
  };
  display.capture = [connection, screen]() {
    const auto [width, height] = screen_size(connection->display(), screen);
    return capture_area(connection->display(), screen, 0, 0, width, height);
  };
  return display;
}

} // namespace

CaptureFacility x11_capture_facility() {
  return []() -> std::expected<std::vector<CaptureDisplay>, std::string> {
    // Opened anew on each call, so a server that was unreachable earlier can still be found later.
    std::shared_ptr<X11Connection> connection = X11Connection::open();
    if (!connection)
      return std::unexpected(kNoServer);
    std::vector<CaptureDisplay> displays;
    for (int screen = 0; screen < ScreenCount(connection->display()); ++screen)
      displays.push_back(x11_display(connection, screen));
    return displays;
  };
}

std::expected<std::array<std::uint8_t, 3>, std::string> x11_screen_color_at(std::int32_t x,
                                                                            std::int32_t y) {
  const auto connection = X11Connection::open();
  if (!connection)
    return std::unexpected(kNoServer);
  Display *display = connection->display();
  const int screen = DefaultScreen(display);
  const auto [width, height] = screen_size(display, screen);
  // Negative values are ruled out before the casts, which would wrap them to huge numbers. On a
  // screen 1920 wide, x = 1919 is the last one accepted.
  if (x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height)
    return std::unexpected("the point lies outside the screen");
  auto picture = capture_area(display, screen, x, y, 1, 1);
  if (!picture)
    return std::unexpected(picture.error());
  const auto &pixels = std::get<0>(*picture);
  return std::array{pixels[0], pixels[1], pixels[2]};
}

} // namespace app
