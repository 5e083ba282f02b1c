#pragma once
// The lock button of one Brush Settings section: an 18-point square at the layout cursor with a
// 12-point icon, "lock" in the palette's text colour while the section is locked and "lock-open"
// in its weak text colour otherwise, and a translated tooltip that says what a click will do.
// The button only reports the click: its host flips the flag, for instance by running
// "tools.setBrush" with `lock_toggle_params` (brush_section_locks.hpp).

#include "editor_ui/widgets.hpp"

#include <string_view>

namespace ui {

inline constexpr float kSectionLockBox = 18;
inline constexpr float kSectionLockIcon = 12;

struct SectionLockLook {
  std::string_view icon;
  std::string_view tooltip; // English; shown through `ui::tr`
  friend bool operator==(const SectionLockLook &, const SectionLockLook &) = default;
};

[[nodiscard]] SectionLockLook section_lock_look(bool locked) noexcept;

// The button of the section whose lock key is `key` (one of `brush_lock_sections`), under the
// id ("brush-sec-lock", the section's row in the panel); `clicked` is set on the frame of the
// click.
Response section_lock_button(std::string_view key, bool locked);

} // namespace ui
