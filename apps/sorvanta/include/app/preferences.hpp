#pragma once
// preferences.json as the editor program reads it: the whole text read into one complete
// `Preferences` record, or one error and no record at all.
//
// The record has the 35 members of the engine's preferences record (settings/preferences.hpp),
// typed: the eighteen sections, the shortcut maps and sets, the menu and toolbar customisation,
// the user dictionary, the window's stored state (JSON values kept as read) and the script
// events. The engine's record tables read it, so the editor and the engine share one set of
// keys, defaults and one writer (`settings::serialize_preferences` over `canonical_record`).
//
// Reading goes straight from the bytes, by the rules of those tables, with the file's own rules
// on top: a key given twice in a record, a nesting deeper than 127 levels and anything after the
// document are refused, and every error names the line and the byte column where the reading
// stopped ("invalid type: null, expected struct General at line 1 column 16"). The readers keep
// no state; any thread may call them.

#include "app/prefs/display_prefs.hpp"
#include "app/prefs/file_handling_prefs.hpp"
#include "app/prefs/general_prefs.hpp"
#include "app/prefs/interface_prefs.hpp"
#include "app/prefs/shortcut_prefs.hpp"
#include "app/prefs/type_plugin_prefs.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct PreferencesError {
  std::string text;
  std::string_view display() const noexcept { return text; }
  friend bool operator==(const PreferencesError &, const PreferencesError &) = default;
};

// Every member starts at the default a document without its key reads as.
struct Preferences {
  General general;
  Interface interface;
  Workspace workspace;
  Tools tools;
  HistoryLog history_log;
  FileHandling file_handling;
  Export export_prefs;
  Performance performance;
  ScratchDisks scratch_disks;
  Cursors cursors;
  TransparencyAndGamut transparency_and_gamut;
  UnitsAndRulers units_and_rulers;
  GuidesGridAndSlices guides_grid_and_slices;
  PlugIns plug_ins;
  TypePrefs type_prefs;
  EnhancedControls enhanced_controls;
  RawDefaults raw_defaults;
  Integrations integrations;
  ShortcutMap shortcuts;
  AlternateShortcutMap alternate_shortcuts;
  ShortcutSetMap shortcut_sets;
  std::string shortcut_set; // the active set's name
  MenuCustomization menus;
  ToolbarCustomization toolbar;
  std::vector<std::string> user_dictionary;
  ValueMap workspaces;
  bool workspace_locked = false;
  // The window's stored state, kept exactly as read (null when absent).
  doc::JsonValue panel_layout;
  ValueMap dialogs;
  doc::JsonValue brush_picker;
  doc::JsonValue last_brush;
  doc::JsonValue tool_options;
  doc::JsonValue selected_tool;
  doc::JsonValue view_extras;
  ScriptEvents script_events;
};

// The record read from the whole text of preferences.json (object or array form, then only
// white space), or the first error. The bytes are released before it returns.
[[nodiscard]] std::expected<Preferences, PreferencesError> load_preferences(std::string bytes);

// A new record of every default: what stands in for a file that is missing or fails to read.
Preferences default_preferences();

// The record as the engine's record tables hold it: its canonical JSON object, every member
// present.
nlohmann::json canonical_record(const Preferences &preferences);

} // namespace app
