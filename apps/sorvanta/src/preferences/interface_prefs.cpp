/*
 * Reads the interface section, its favourite-theme list and its single choices from a JSON cursor.
 * The section and the choices go through shared templates directly, while the list first looks up
 * its own type description inside the section's.
 */
#include "interface_readers.hpp"

#include "interface_fields.hpp"
#include "section_reader.hpp"

namespace app {

PrefsResult<Interface> read_interface(JsonCursor &cursor) {
  return read_section_as<Interface>(cursor, "interface");
}

PrefsResult<std::vector<Theme>> read_favorite_themes(JsonCursor &cursor) {
  // Both names must exist in the settings description, since the section lookup is dereferenced
  // without a test. Taking the member's type from the section keeps the list's rules the same here
  // as in read_interface.
  const settings::Type &type = member_type(*settings::section_type("interface"), "favoriteThemes");
  return read_as<std::vector<Theme>>(cursor, type);
}

PrefsResult<Theme> read_theme(JsonCursor &cursor) { return read_choice_as<Theme>(cursor); }

PrefsResult<AppearanceMode> read_appearance_mode(JsonCursor &cursor) {
  return read_choice_as<AppearanceMode>(cursor);
}

PrefsResult<DarkTheme> read_dark_theme(JsonCursor &cursor) {
  return read_choice_as<DarkTheme>(cursor);
}

PrefsResult<LightTheme> read_light_theme(JsonCursor &cursor) {
  return read_choice_as<LightTheme>(cursor);
}

PrefsResult<CanvasColor> read_canvas_color(JsonCursor &cursor) {
  return read_choice_as<CanvasColor>(cursor);
}

PrefsResult<CanvasBorder> read_canvas_border(JsonCursor &cursor) {
  return read_choice_as<CanvasBorder>(cursor);
}

PrefsResult<UiScale> read_ui_scale(JsonCursor &cursor) { return read_choice_as<UiScale>(cursor); }

PrefsResult<UiFontSize> read_ui_font_size(JsonCursor &cursor) {
  return read_choice_as<UiFontSize>(cursor);
}

} // namespace app
