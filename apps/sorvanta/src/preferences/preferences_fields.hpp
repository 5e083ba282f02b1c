/*
 * Ties each key of the preferences document to the Preferences member that holds it. The codec
 * walks this one table in both directions, so a key cannot be decoded under one name and encoded
 * under another. The included field tables do the same for the nested records, and must be visible
 * wherever a Preferences is converted: without its table a nested type is no Record and the codec
 * would pick another branch for it.
 */
#pragma once
// The 35 members of the preferences document, in declaration order (the order of its array
// form).

#include "display_fields.hpp"
#include "file_handling_fields.hpp"
#include "general_fields.hpp"
#include "interface_fields.hpp"
#include "record_codec.hpp"
#include "shortcut_fields.hpp"
#include "type_plugin_fields.hpp"

#include "app/preferences.hpp"

namespace app {

// Decoding looks each key up with at(), which throws when it is absent, so a key added here must
// also be in the settings table. Two members carry a suffix, export_prefs and type_prefs; `export`
// is a C++ keyword.
template <> struct RecordFields<Preferences> {
  using P = Preferences;
  static constexpr auto fields = std::tuple{
      field("general", &P::general),
      field("interface", &P::interface),
      field("workspace", &P::workspace),
      field("tools", &P::tools),
      field("historyLog", &P::history_log),
      field("fileHandling", &P::file_handling),
      field("export", &P::export_prefs),
      field("performance", &P::performance),
      field("scratchDisks", &P::scratch_disks),
      field("cursors", &P::cursors),
      field("transparencyAndGamut", &P::transparency_and_gamut),
      field("unitsAndRulers", &P::units_and_rulers),
      field("guidesGridAndSlices", &P::guides_grid_and_slices),
      field("plugIns", &P::plug_ins),
      field("type", &P::type_prefs),
      field("enhancedControls", &P::enhanced_controls),
      field("rawDefaults", &P::raw_defaults),
      field("integrations", &P::integrations),
      field("shortcuts", &P::shortcuts),
      field("alternateShortcuts", &P::alternate_shortcuts),
      field("shortcutSets", &P::shortcut_sets),
      field("shortcutSet", &P::shortcut_set),
      field("menus", &P::menus),
      field("toolbar", &P::toolbar),
      field("userDictionary", &P::user_dictionary),
      field("workspaces", &P::workspaces),
      field("workspaceLocked", &P::workspace_locked),
      field("panelLayout", &P::panel_layout),
      field("dialogs", &P::dialogs),
      field("brushPicker", &P::brush_picker),
      field("lastBrush", &P::last_brush),
      field("toolOptions", &P::tool_options),
      field("selectedTool", &P::selected_tool),
      field("viewExtras", &P::view_extras),
      field("scriptEvents", &P::script_events),
  };
};

} // namespace app
