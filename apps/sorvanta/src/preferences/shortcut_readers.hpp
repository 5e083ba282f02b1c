#pragma once
// The readers of the shortcut maps and sets, the menu and toolbar customisation, the script
// events and the value maps, each from the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/shortcut_prefs.hpp"

namespace app {

[[nodiscard]] PrefsResult<ShortcutMap> read_shortcut_map(JsonCursor &cursor);
[[nodiscard]] PrefsResult<AlternateShortcutMap> read_alternate_shortcut_map(JsonCursor &cursor);
// A repeated set name keeps only its last set, whole.
[[nodiscard]] PrefsResult<ShortcutSetMap> read_shortcut_set_map(JsonCursor &cursor);
[[nodiscard]] PrefsResult<ValueMap> read_value_map(JsonCursor &cursor);

[[nodiscard]] PrefsResult<ShortcutSet> read_shortcut_set(JsonCursor &cursor);
[[nodiscard]] PrefsResult<MenuCustomization> read_menu_customization(JsonCursor &cursor);
[[nodiscard]] PrefsResult<ToolbarCustomization> read_toolbar_customization(JsonCursor &cursor);
[[nodiscard]] PrefsResult<ScriptEvents> read_script_events(JsonCursor &cursor);
// "script" and "steps" null read as absent.
[[nodiscard]] PrefsResult<ScriptBinding> read_script_binding(JsonCursor &cursor);
// The "bindings" of the script events, in order.
[[nodiscard]] PrefsResult<std::vector<ScriptBinding>> read_script_binding_list(JsonCursor &cursor);

} // namespace app
