#pragma once
// The chrome's window requests served from SDL. SDL2 has no call that hands a move to the
// window manager, so a move the title bar begins follows the pointer from here, frame by frame,
// until the primary button is released. A delayed repaint is kept as a deadline that the frame
// loop's wait honours. Without a system title bar the window also has no system frame, so its
// edges and corners are made resize handles through SDL's hit test: the window manager then
// runs the resize and the press never reaches the toolkit, which therefore sees no release go
// missing.

#include "editor_ui/window_controls.hpp"

#include <cstdint>
#include <functional>
#include <optional>

struct SDL_Window;

namespace app {

enum class ResizeEdge { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };
inline constexpr int kResizeEdgeWidth = 6;

// The handle under (x, y) of a window width x height: within kResizeEdgeWidth of an edge, a
// corner where two meet; none inside, and none at all while the window is maximised.
[[nodiscard]] std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height,
                                                       bool maximized) noexcept;

class SdlWindowControls final : public ui::WindowControls {
public:
  SdlWindowControls(SDL_Window *window, std::function<void()> wake);

  void begin_move() override;
  void set_minimized() override;
  void set_maximized(bool maximized) override;
  [[nodiscard]] bool window_is_maximized() const override;
  void set_default_cursor() override;
  void request_repaint() override;
  void request_repaint_after(double seconds) override;

  // Makes the window's edges resize handles.
  void enable_resize_edges();
  // Per frame, after the events: moves the window while a move runs.
  void follow_move();
  // How long the frame loop may wait for events before the next requested repaint.
  [[nodiscard]] int wait_ms(int longest) const;

private:
  struct Move {
    int pointer_x, pointer_y; // global pointer position when the move began
    int window_x, window_y;
  };
  SDL_Window *window_;
  std::function<void()> wake_;
  std::optional<Move> move_;
  std::optional<std::uint64_t> repaint_at_; // SDL ticks
};

} // namespace app
