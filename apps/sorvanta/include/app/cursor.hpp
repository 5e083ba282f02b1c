#pragma once
// Where the pointer is in the window's points, also beyond the window, and whether Caps Lock is
// on. The pointer's physical desktop position comes from a pointer source (the X server's, see
// x11_screen_pointer.hpp); its offset from the client area's top-left corner is divided by the
// pixels-per-point factor. Both hooks run on the main thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace app {

struct DesktopPointer {
  std::int32_t x = 0; // physical pixels of the desktop
  std::int32_t y = 0;
  bool caps_lock = false; // the lock is toggled on, whether or not the key is held
};

// A failed read of the pointer: the platform's error code and its message.
struct PointerFault {
  int code = 0;
  std::string message;
};

using PointerSource = std::function<std::expected<DesktopPointer, PointerFault>()>;

// A source that hands one successful reading to every read within `window` after it, so that the
// pointer and Caps Lock hooks a frame calls one after the other cost one round trip to the
// display server between them. A failed read is not kept. `now` is the clock.
[[nodiscard]] PointerSource
shared_reading(PointerSource source,
               std::chrono::steady_clock::duration window = std::chrono::milliseconds(2),
               std::function<std::chrono::steady_clock::time_point()> now = {});

// The client area's top-left corner in points and the pixels per point.
struct ClientArea {
  float left = 0;
  float top = 0;
  float factor = 1;
};

// None while the toolkit has no window to measure.
using ClientAreaSource = std::function<std::optional<ClientArea>()>;

// `left` and `top` are the client area's corner in points, `factor` the pixels per point.
[[nodiscard]] std::pair<float, float> pointer_in_points(int px, int py, float left, float top,
                                                        float factor) noexcept;

// The pointer-position hook. A failed read logs the warning "couldn't read the pointer position:
// [{code}] {message}" under "sorvanta::cursor::platform" and answers none; the warning is written
// once for a run of failed reads (again only after a read succeeded), since the hook is asked
// every frame and a session without the platform's pointer would otherwise fill the log.
class PointerPosition {
public:
  using Warn = std::function<void(std::string_view)>;
  PointerPosition(PointerSource pointer, ClientAreaSource area, Warn warn = {});
  [[nodiscard]] std::optional<std::pair<float, float>> operator()();

private:
  PointerSource pointer_;
  ClientAreaSource area_;
  Warn warn_;
  bool warned_ = false;
};

// The SDL window's client area and its pixels per point.
[[nodiscard]] std::optional<ClientArea> window_client_area();

// The Caps Lock hook: the pointer source's lock state, or the toolkit's when the source fails.
[[nodiscard]] bool caps_lock_on(const PointerSource &pointer);

} // namespace app
