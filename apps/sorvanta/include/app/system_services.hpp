#pragma once
// The services that reach the system rather than document files: the clipboard image, opening
// a path or address with its default application, and the beep. A paste finds images first
// through the file paths a file manager copies as text (one per line, plain or as file://
// addresses, read through SDL), then as an image/png or image/bmp file on the X11 CLIPBOARD
// selection; a copy offers the image there as image/png. The X11 side has its own connections
// (one owner thread, see x11_clipboard_owner.hpp), opened on the first clipboard call. Without
// an X server (no DISPLAY, a Wayland-only session) a copy answers "not supported", a paste
// reads copied files only and the clipboard counts as unavailable from its first call on.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The first of the listed files that decodes under the clipboard read limits, as 8-bit RGBA.
[[nodiscard]] std::optional<ClipboardImage> image_from_copied_files(const std::string &text);

class X11ClipboardReader;
class X11ClipboardOwner;

// How long a paste waits for each answer of the selection's owner before it gives up.
inline constexpr std::chrono::milliseconds kClipboardReadTimeout{1000};

// The connection to the system clipboard that the copy and paste services share, opened on the
// first call of either and kept for the window's life, with the flag that says images of other
// programs cannot be read here. A call made while another is in progress is refused.
class ClipboardState {
public:
  explicit ClipboardState(std::chrono::milliseconds read_timeout = kClipboardReadTimeout);
  ~ClipboardState();
  ClipboardState(const ClipboardState &) = delete;
  ClipboardState &operator=(const ClipboardState &) = delete;

  [[nodiscard]] std::optional<std::string> set_image(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> rgba);
  [[nodiscard]] std::optional<ClipboardImage> get_image();
  [[nodiscard]] bool unavailable() const noexcept { return unavailable_; }

private:
  void open_once();

  std::chrono::milliseconds read_timeout_;
  std::unique_ptr<X11ClipboardReader> reader_;
  std::unique_ptr<X11ClipboardOwner> owner_;
  bool busy_ = false;
  bool opened_ = false;
  bool unavailable_ = false;
};

// Opens with the desktop's default application (xdg-open, the target passed as one argument);
// the failure's text otherwise.
[[nodiscard]] std::optional<std::string> open_with_system(const std::string &target);

// The X server's bell at its default volume; nothing without an X server.
void system_beep();

} // namespace app
