/*
 * Reads the general, workspace, tools and enhanced-control sections and three of their choices by
 * forwarding the caller's cursor to shared templates. A section needs both its name and its record
 * type, whereas a choice is determined by its type alone.
 */
#include "general_readers.hpp"

#include "general_fields.hpp"
#include "section_reader.hpp"

namespace app {

PrefsResult<General> read_general(JsonCursor &cursor) {
  return read_section_as<General>(cursor, "general");
}

PrefsResult<Workspace> read_workspace(JsonCursor &cursor) {
  return read_section_as<Workspace>(cursor, "workspace");
}

PrefsResult<Tools> read_tools(JsonCursor &cursor) {
  return read_section_as<Tools>(cursor, "tools");
}

// The name uses the camel-case spelling of the settings description, not the spelling of this
// function.
PrefsResult<EnhancedControls> read_enhanced_controls(JsonCursor &cursor) {
  return read_section_as<EnhancedControls>(cursor, "enhancedControls");
}

PrefsResult<ColorPickerKind> read_color_picker_kind(JsonCursor &cursor) {
  return read_choice_as<ColorPickerKind>(cursor);
}

PrefsResult<ImageInterpolation> read_image_interpolation(JsonCursor &cursor) {
  return read_choice_as<ImageInterpolation>(cursor);
}

PrefsResult<RightClickAction> read_right_click_action(JsonCursor &cursor) {
  return read_choice_as<RightClickAction>(cursor);
}

} // namespace app
