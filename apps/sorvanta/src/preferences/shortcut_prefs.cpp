/*
 * Reads single parts of the preferences document, each by the same type the whole document uses
 * for it, so that a part read alone obeys the same rules. Each reader looks its type up in the
 * preferences record and hands it to read_as(), which reads checked JSON and decodes it.
 */
#include "shortcut_readers.hpp"

#include "section_reader.hpp"
#include "shortcut_fields.hpp"

namespace app {
namespace {

// The tables of these values are members of the preferences record, not sections.
const settings::Type &preferences_member(std::string_view key) {
  // The keys passed in are fixed in this file; a misspelt one ends in the contract failure of
  // member_type().
  return member_type(settings::preferences_type(), key);
}

// Two lookups: "scriptEvents" in the preferences record, then "bindings" in that record's own
// table.
const settings::Type &script_binding_list_type() {
  return member_type(preferences_member("scriptEvents"), "bindings");
}

} // namespace

PrefsResult<ShortcutMap> read_shortcut_map(JsonCursor &cursor) {
  return read_as<ShortcutMap>(cursor, preferences_member("shortcuts"));
}

PrefsResult<AlternateShortcutMap> read_alternate_shortcut_map(JsonCursor &cursor) {
  return read_as<AlternateShortcutMap>(cursor, preferences_member("alternateShortcuts"));
}

PrefsResult<ShortcutSetMap> read_shortcut_set_map(JsonCursor &cursor) {
  return read_as<ShortcutSetMap>(cursor, preferences_member("shortcutSets"));
}

PrefsResult<ValueMap> read_value_map(JsonCursor &cursor) {
  return read_as<ValueMap>(cursor, preferences_member("dialogs"));
}

// One set is the element type of the "shortcutSets" map, so no separate table is needed.
PrefsResult<ShortcutSet> read_shortcut_set(JsonCursor &cursor) {
  return read_as<ShortcutSet>(cursor, *preferences_member("shortcutSets").element);
}

PrefsResult<MenuCustomization> read_menu_customization(JsonCursor &cursor) {
  return read_as<MenuCustomization>(cursor, preferences_member("menus"));
}

PrefsResult<ToolbarCustomization> read_toolbar_customization(JsonCursor &cursor) {
  return read_as<ToolbarCustomization>(cursor, preferences_member("toolbar"));
}

PrefsResult<ScriptEvents> read_script_events(JsonCursor &cursor) {
  return read_as<ScriptEvents>(cursor, preferences_member("scriptEvents"));
}

// Reads one element of the list that read_script_binding_list() reads whole.
PrefsResult<ScriptBinding> read_script_binding(JsonCursor &cursor) {
  return read_as<ScriptBinding>(cursor, *script_binding_list_type().element);
}

PrefsResult<std::vector<ScriptBinding>> read_script_binding_list(JsonCursor &cursor) {
  return read_as<std::vector<ScriptBinding>>(cursor, script_binding_list_type());
}

} // namespace app
