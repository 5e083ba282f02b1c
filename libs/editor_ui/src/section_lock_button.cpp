/*
 * Draws the small padlock button that shows whether a brush section's settings are locked.
 * section_lock_look chooses the icon name and tooltip, and section_lock_button paints the matching
 * padlock and returns the click. The lock itself isn't changed here; the caller has to act on the
 * response.
 */
#include "editor_ui/section_lock_button.hpp"

#include "editor_ui/brush_section_locks.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include "base/contract.hpp"

#include <imgui.h>

#include <string>

namespace ui {
namespace {

using namespace detail;

constexpr float kPi = 3.14159265f;

// A padlock: a filled body in the lower part of the box and the shackle above it, both legs in
// the body when closed; open, the shackle is raised and only its left leg reaches the body.
void paint_padlock(Rect box, float size, Rgba colour, bool open) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  const std::uint32_t c = im_color(colour);
  const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2, h = size / 2;
  // With a size of 20, h is 10: the body starts 1 above the centre, and opening raises the shackle
  // by 3.
  const float body_top = cy - h * 0.1f, radius = h * 0.5f, lift = open ? h * 0.3f : 0.0f;
  const float arc_y = cy - h * 0.5f - lift;
  list->AddRectFilled(v2(cx - h * 0.8f, body_top), v2(cx + h * 0.8f, cy + h), c, 1.0f);
  // Screen y grows downwards, so the sweep from pi to twice pi runs over the top and forms the
  // upper half circle.
  list->PathArcTo(v2(cx, arc_y), radius, kPi, 2 * kPi, 12);
  list->PathStroke(c, 0, 1.5f);
  list->AddLine(v2(cx - radius, arc_y), v2(cx - radius, body_top), c, 1.5f);
  // For the open lock the right leg stops short of the body. With h at 10 it ends 6 above the
  // centre, while the body begins 1 above it.
  list->AddLine(v2(cx + radius, arc_y), v2(cx + radius, open ? arc_y + h * 0.2f : body_top), c,
                1.5f);
}

} // namespace

// The icon shows the present state, while the tooltip tells what a click would do.
SectionLockLook section_lock_look(bool locked) noexcept {
  if (locked)
    return {"lock", "Unlock: picking a preset replaces these settings"};
  return {"lock-open", "Lock: keep these settings when picking another preset"};
}

Response section_lock_button(std::string_view key, bool locked) {
  const std::optional<std::size_t> index = brush_lock_index(key);
  // The key must name a known brush section lock, since the index is dereferenced below to build
  // the id.
  base::expects(index.has_value(), "section_lock_button: not a brush section lock");
  const Palette p = theme_palette();
  const SectionLockLook look = section_lock_look(locked);
  ImGui::PushID("brush-sec-lock");
  // Each section's index enters the id stack, so buttons sharing the label "##lock" stay distinct.
  // Both levels must be popped again.
  ImGui::PushID(static_cast<int>(*index + 1));
  Rect r;
  const Response resp = take_button("##lock", v2(kSectionLockBox, kSectionLockBox), r);
  ImGui::PopID();
  ImGui::PopID();
  // The shape depends on this exact icon name, so it must match the one returned by
  // section_lock_look.
  paint_padlock(r, kSectionLockIcon, locked ? p.text : p.text_weak, look.icon == "lock-open");
  if (resp.hovered) {
    const std::string tip(tr(look.tooltip));
    ImGui::SetTooltip("%s", tip.c_str());
  }
  return resp;
}

} // namespace ui
