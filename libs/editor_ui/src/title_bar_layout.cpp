/*
 * Holds the title bar's geometry and text rules as functions of their arguments, with no ImGui
 * calls. free_span_after computes what the switcher leaves over; title_drag_rect and place_title
 * both take such a span and cope with one whose ends have crossed.
 */
#include "editor_ui/title_bar.hpp"

#include <algorithm>
#include <cmath>

namespace ui {

float title_bar_height(bool pill) noexcept { return pill ? 32.0f : 38.0f; }

// Slots run left to right in the order of kinds, without gaps; an empty list gives no slots.
std::vector<CaptionSlot> layout_caption_buttons(const std::vector<CaptionButton> &kinds,
                                                float start_x) {
  std::vector<CaptionSlot> slots;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const float x0 = start_x + kCaptionButtonWidth * static_cast<float>(i);
    slots.push_back({x0, x0 + kCaptionButtonWidth, kinds[i], x0 + kCaptionButtonWidth / 2});
  }
  return slots;
}

std::string_view caption_label(CaptionButton kind, bool maximized) noexcept {
  switch (kind) {
  case CaptionButton::Minimize:
    return "Minimize";
  case CaptionButton::Maximize:
    return maximized ? "Restore" : "Maximize";
  case CaptionButton::Close:
    return "Close";
  }
  return "";
}

// An empty result means no fill. Held is tested first because a pressed button may be hovered too,
// or may have lost the pointer while the mouse button is down.
std::optional<Rgba> caption_background(CaptionButton kind, bool hovered, bool held,
                                       const Palette &p) noexcept {
  const bool close = kind == CaptionButton::Close;
  if (held) {
    if (!close)
      return p.pressed_bg;
    // The held close button is its hover colour at 80 percent, alpha included: 200 becomes 160.
    const auto s = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.8)); };
    const Rgba c = p.close_hover_bg;
    return Rgba{s(c.r), s(c.g), s(c.b), s(c.a)};
  }
  if (hovered)
    return close ? p.close_hover_bg : p.hover_bg;
  return std::nullopt;
}

std::string title_text(const std::optional<ActiveDocument> &doc, bool show_file_name) {
  if (!doc)
    return "Sorvanta";
  std::string title = show_file_name ? doc->display_name : std::string("Sorvanta");
  // The mark for unsaved changes is added even when the file name is hidden.
  if (doc->modified)
    title += "  •";
  return title;
}

Rect title_drag_rect(const std::optional<FreeSpan> &span, Rect area) noexcept {
  if (!span)
    return {area.x0, area.y0, area.x0, area.y0};
  const float left = std::max(span->x_left, area.x0);
  // Crossed ends collapse to zero width: a span of 300 to 200 in an area of 10 to 500 gives 300 to
  // 300. The caller skips rectangles without positive width.
  const float right = std::max(std::min(span->x_right, area.x1), span->x_left);
  return {left, area.y0, right, area.y1};
}

// Centres the title in the area, then pushes it into the span with 16 to spare at each end. For
// area 10 to 990 and width 200, a span of 300 to 800 gives x = 400, the true centre; a span of 500
// to 800 moves it to 516.
TitlePlacement place_title(Rect area, FreeSpan span, float text_width, bool rtl) noexcept {
  const float centre = (area.x0 + area.x1) / 2;
  const float lo = span.x_left + 16;
  const float hi = span.x_right - 16 - text_width;
  if (std::isfinite(centre) && std::isfinite(lo) && std::isfinite(hi) && lo <= hi)
    return {TitlePlacement::Kind::Whole, std::min(std::max(centre - text_width / 2, lo), hi),
            text_width};
  const float free = span.x_right - span.x_left;
  // Too wide to fit whole: cut it if more than 80 is free, otherwise return the default placement.
  // A span of 100 to 250 leaves a limit of 150 - 32 = 118, starting at 116.
  if (free > 80) {
    const float limit = free - 32;
    const float shown = std::min(text_width, limit);
    return {TitlePlacement::Kind::Cut, rtl ? span.x_right - 16 - shown : span.x_left + 16, limit};
  }
  return {};
}

bool resize_finished(const std::optional<ResizeMark> &mark, int current_pass,
                     bool pointer_moved) noexcept {
  // The pass must be later than the marked one, so a release never finishes in its own pass, and
  // the pointer must have moved.
  return mark && mark->state == ResizeMark::State::Released && mark->pass < current_pass &&
         pointer_moved;
}

} // namespace ui

namespace ui {

// For area 10 to 1000 with 138 reserved, contents ending at 400 leave 400 to 862. Contents ending
// at 900 leave 900 to 862, a crossed span. The reserve is on the right in both directions, so
// right-to-left layout is capped by it too.
FreeSpan free_span_after(Rect area, float right_caption, const std::optional<UsedSpan> &used,
                         bool rtl) noexcept {
  const float right = area.x1 - right_caption;
  if (!used)
    return {area.x0, right};
  // The contents run from the leading edge; what lies beyond them is free.
  return rtl ? FreeSpan{area.x0, std::min(used->x0, right)}
             : FreeSpan{std::max(used->x1, area.x0), right};
}

} // namespace ui
