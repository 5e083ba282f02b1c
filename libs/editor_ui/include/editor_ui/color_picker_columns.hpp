#pragma once
// The Color Picker dialog's two columns: on the left the colour field with its slider and
// "Only Web Colors"; on the right the new and current swatches with the gamut and web warnings,
// the OK, Cancel and Add to Swatches buttons, and the mode and value row. Everything is read
// from the form each frame and written back through color_picker_form_state at once.

#include "editor_ui/dialog_forms.hpp"
#include "editor_ui/screen_color_pick.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace ui {

// The left column also holds "Pick screen color"; a colour the window's pick delivered to
// `requester` becomes the new colour.
void color_picker_left_column(nlohmann::json &form, const ScreenColorPick &pick = {},
                              std::uint64_t requester = 0);
void color_picker_right_column(nlohmann::json &form, DialogResult &result);
// Both columns side by side, 12 points apart, top-aligned.
void color_picker_columns(nlohmann::json &form, DialogResult &result,
                          const ScreenColorPick &pick = {}, std::uint64_t requester = 0);

} // namespace ui
