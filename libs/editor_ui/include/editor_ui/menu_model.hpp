#pragma once
// The menu model: the window's one list of everything a menu can offer, with its state at this
// moment. Every call builds it from scratch from the menu table and the quick actions
// (menu_table.hpp), the engine's command catalogue, its open documents and its preferences
// record (shortcut overrides, hidden items, menu colours, the quick-export format); it reads
// the engine in place and changes nothing. Main thread only.
//
// Entries are independent copies, in display order: the menu-table rows first, then the quick
// actions and the catalogue commands with a menu path that no row already offers, each merged
// behind the last entry of its top-level menu, then the Help separator and the open documents
// under Window; the user's overrides and hidden items applied last. The layer-mask and merge
// items are worded for the active layer, and a clipped selection shows Release Clipping Mask in
// place of Create Clipping Mask. Labels are English; readers translate them.
//
// An entry is enabled when the window can run its id now: an engine command with a handler
// whose availability check passes, or one of the window's own document entries. Separators and
// ids the window cannot run (its own commands other than the document entries, which it has no
// handlers for yet) are disabled whatever the state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
struct Engine;
}

namespace ui {

enum class MenuCheck : std::uint8_t { Unchecked = 0, Checked = 1, NotToggle = 2 };

struct MenuEntry {
  std::string id; // "---" for a separator
  std::string label;
  std::vector<std::string> path; // outermost first; empty outside every menu
  std::optional<std::string> shortcut;
  std::optional<std::string> color; // the user's highlight colour while menu colours show
  bool enabled = false;
  MenuCheck checked = MenuCheck::NotToggle;
};

// "window.document." followed by a document's 0-based index activates that document.
inline constexpr std::string_view kWindowDocumentPrefix = "window.document.";

[[nodiscard]] std::vector<MenuEntry> build_menu_model(const engine::Engine &engine);

// True for an engine catalogue command, a quick action or a tool ("tools.select." and its name).
[[nodiscard]] bool command_exists(const engine::Engine &engine, std::string_view id);
// True when the id has a handler and its availability check accepts it now.
[[nodiscard]] bool command_enabled_now(const engine::Engine &engine, std::string_view id);
// The default shortcut: the quick action's, else the catalogue's, else the menu row's.
[[nodiscard]] std::optional<std::string> default_shortcut_for(const engine::Engine &engine,
                                                              std::string_view id);
// Image › Mode items follow the active document's colour mode and depth (unchecked without
// one); every other id is not a toggle.
[[nodiscard]] MenuCheck menu_checked_state(const engine::Engine &engine, std::string_view id);

} // namespace ui
