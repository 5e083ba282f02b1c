#pragma once
// The readers of the general, workspace, tools and enhanced-control sections and of their
// choices, each from the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/general_prefs.hpp"

namespace app {

[[nodiscard]] PrefsResult<General> read_general(JsonCursor &cursor);
[[nodiscard]] PrefsResult<Workspace> read_workspace(JsonCursor &cursor);
[[nodiscard]] PrefsResult<Tools> read_tools(JsonCursor &cursor);
[[nodiscard]] PrefsResult<EnhancedControls> read_enhanced_controls(JsonCursor &cursor);

[[nodiscard]] PrefsResult<ColorPickerKind> read_color_picker_kind(JsonCursor &cursor);
[[nodiscard]] PrefsResult<ImageInterpolation> read_image_interpolation(JsonCursor &cursor);
[[nodiscard]] PrefsResult<RightClickAction> read_right_click_action(JsonCursor &cursor);

} // namespace app
