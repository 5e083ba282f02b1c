#pragma once
// The Color Picker dialog's two columns: on the left the colour field with its slider and
// "Only Web Colors"; on the right the new and current swatches with the gamut and web warnings,
// the OK, Cancel and Add to Swatches buttons, and the mode and value row. Everything is read
// from the form each frame and written back through color_picker_form_state at once.

#include "editor_ui/dialog_forms.hpp"

#include <nlohmann/json_fwd.hpp>

namespace ui {

void color_picker_left_column(nlohmann::json &form);
void color_picker_right_column(nlohmann::json &form, DialogResult &result);
// Both columns side by side, 12 points apart, top-aligned.
void color_picker_columns(nlohmann::json &form, DialogResult &result);

} // namespace ui
