#pragma once
// The readers of the interface section, of its choices and of its favourite themes, each from
// the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/interface_prefs.hpp"

#include <vector>

namespace app {

[[nodiscard]] PrefsResult<Interface> read_interface(JsonCursor &cursor);
// The list of "favoriteThemes": each element a `Theme`, order and repeats kept.
[[nodiscard]] PrefsResult<std::vector<Theme>> read_favorite_themes(JsonCursor &cursor);

[[nodiscard]] PrefsResult<Theme> read_theme(JsonCursor &cursor);
[[nodiscard]] PrefsResult<AppearanceMode> read_appearance_mode(JsonCursor &cursor);
[[nodiscard]] PrefsResult<DarkTheme> read_dark_theme(JsonCursor &cursor);
[[nodiscard]] PrefsResult<LightTheme> read_light_theme(JsonCursor &cursor);
[[nodiscard]] PrefsResult<CanvasColor> read_canvas_color(JsonCursor &cursor);
[[nodiscard]] PrefsResult<CanvasBorder> read_canvas_border(JsonCursor &cursor);
[[nodiscard]] PrefsResult<UiScale> read_ui_scale(JsonCursor &cursor);
[[nodiscard]] PrefsResult<UiFontSize> read_ui_font_size(JsonCursor &cursor);

} // namespace app
