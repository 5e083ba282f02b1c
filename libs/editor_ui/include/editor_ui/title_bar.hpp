#pragma once
// The window's own title bar: a strip across the top with the title area contents, the
// document title and, without a system title bar, the minimise, maximise/restore and close
// buttons. Dragging its free part moves the window; a double click maximises or restores it.
// Geometry and texts are plain functions; `title_bar` draws one frame and performs the actions.

#include "editor_ui/palette.hpp"
#include "editor_ui/widgets.hpp"
#include "editor_ui/workspace_switcher.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class WindowControls;

enum class CaptionButton : std::uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

struct CaptionSlot {
  float x0, x1;
  CaptionButton kind;
  float centre_x;
};

inline constexpr float kCaptionButtonWidth = 46.0f;

[[nodiscard]] float title_bar_height(bool pill) noexcept;
[[nodiscard]] std::vector<CaptionSlot>
layout_caption_buttons(const std::vector<CaptionButton> &kinds, float start_x);
// "Minimize", "Restore" / "Maximize", "Close" (English; translated when drawn).
[[nodiscard]] std::string_view caption_label(CaptionButton kind, bool maximized) noexcept;
// The button's fill for its state, or none: pressed Close is close_hover_bg at 80 %.
[[nodiscard]] std::optional<Rgba> caption_background(CaptionButton kind, bool hovered, bool held,
                                                     const Palette &p) noexcept;

struct ActiveDocument {
  std::string display_name;
  bool modified = false; // its two change counters differ
};

// The document's name (or "Sorvanta") and the modified mark "  •".
[[nodiscard]] std::string title_text(const std::optional<ActiveDocument> &doc, bool show_file_name);

struct FreeSpan {
  float x_left, x_right;
};

// The drag rectangle over the previous frame's free span; empty on the first frame.
[[nodiscard]] Rect title_drag_rect(const std::optional<FreeSpan> &span, Rect area) noexcept;

struct TitlePlacement {
  enum class Kind { None, Whole, Cut } kind = Kind::None;
  float x = 0;
  float max_width = 0; // for Cut: the row the text is cut to, "…" ending it
};
// Centred on the strip, pushed aside only to keep 16 points clear of the contents; cut to the
// free span less 32 when it is wider than 80; else no title.
[[nodiscard]] TitlePlacement place_title(Rect area, FreeSpan span, float text_width,
                                         bool rtl) noexcept;

// The resize mark the frame keeps while a system resize runs.
struct ResizeMark {
  enum class State { Begun, Released } state = State::Begun;
  int pass = 0;
};
// True when the mark is to be removed now (the cursor reset and a repaint follow).
[[nodiscard]] bool resize_finished(const std::optional<ResizeMark> &mark, int current_pass,
                                   bool pointer_moved) noexcept;

struct TitleBarInput {
  bool custom_title_bar = false;     // fixed for the process
  bool system_title_bar_pref = true; // interface.systemTitleBar, as currently set
  bool show_file_name = true;        // interface.showFileNameInTitle
  std::optional<ActiveDocument> active_document;
  std::function<void(std::string_view command, std::string_view params)> run_command;
  // The title area's contents; the title bar fills in the direction, the caption reserves,
  // the pill flag and the area. Without it the title area holds only the title.
  std::optional<WorkspaceSwitcherInput> switcher;
};

// The free span the title area's contents leave: after the used span on the leading side, and
// clear of the caption buttons (`right_caption` points at the right end of the area).
[[nodiscard]] FreeSpan free_span_after(Rect area, float right_caption,
                                       const std::optional<UsedSpan> &used, bool rtl) noexcept;

// Draws the strip across the top of the main viewport for one frame.
void title_bar(const TitleBarInput &input, WindowControls &window);

// Completes a system resize begun on one of the frame's resize handles.
void finish_system_resize(std::optional<ResizeMark> &mark, int current_pass, bool pointer_moved,
                          WindowControls &window);

} // namespace ui
