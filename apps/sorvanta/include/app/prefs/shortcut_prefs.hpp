#pragma once
// The shortcut maps and sets, the menu and toolbar customisation, the script-event bindings and
// the value maps of preferences.json. Maps are held in ascending byte order of their keys, each
// key once (the file's last entry for a key wins); nothing checks that a command id exists or
// that a shortcut text parses, which is the shortcut services' business.

#include "doc/json_value.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Command id to its shortcut text ("Cmd+Shift+K"), or the empty text.
using ShortcutMap = std::map<std::string, std::string>;
// Command id to its further shortcuts, in the file's order with repeats.
using AlternateShortcutMap = std::map<std::string, std::vector<std::string>>;
// Any JSON value under a name, held as read (the window's "dialogs" and "workspaces").
using ValueMap = std::map<std::string, doc::JsonValue>;

// A saved set of shortcuts; its name is its key in the set map.
struct ShortcutSet {
  ShortcutMap shortcuts;
  AlternateShortcutMap alternate_shortcuts;
};

using ShortcutSetMap = std::map<std::string, ShortcutSet>;

struct MenuCustomization {
  std::vector<std::string> hidden;           // command ids, as written
  std::map<std::string, std::string> colors; // command id to a colour name ("red", ...)
};

struct ToolbarCustomization {
  std::vector<std::string> hidden;
  std::vector<std::string> order;
};

struct ScriptBinding {
  std::string event;                   // "openDocument", ..., "everything"; any text is kept
  std::optional<std::string> script;   // the path of a script file
  std::optional<doc::JsonValue> steps; // as written, usually an array of steps
  std::string name;
};

struct ScriptEvents {
  bool enabled = false;
  std::vector<ScriptBinding> bindings; // in the file's order
};

} // namespace app
