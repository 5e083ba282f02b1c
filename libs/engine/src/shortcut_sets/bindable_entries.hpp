#pragma once
// Everything a keyboard shortcut can be bound to, in the order of every listing and of the
// conflict search: the catalogue commands in catalogue order, then the editor window's own
// commands, the tools and the temporary tools (active while their key is held).

#include "engine/command_spec.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::shortcut_sets {

enum class EntryKind : std::uint8_t { Command, WindowCommand, Tool, TemporaryTool };

struct BindableEntry {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu_path;
  std::optional<std::string_view> default_shortcut;
  EntryKind kind = EntryKind::Command;
};

// Built once from the catalogue and the fixed tables.
const std::vector<BindableEntry> &bindable_entries();
const BindableEntry *find_bindable_entry(std::string_view id);
// The ids of the tool table ("tools.select.…"); temporary tools are not tools.
bool is_tool_id(std::string_view id);

} // namespace engine::shortcut_sets
