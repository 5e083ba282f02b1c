#pragma once
// The editor window's own commands that shortcuts can be bound to, and its tools, as constant
// tables in their fixed order. The window commands are the quick actions of the menu model:
// commands that stand in no menu row of their own (panel and theme commands, tool resets,
// document cycling, the Help items) and default shortcuts of a few menu items. A menu is the
// menu names joined by '>' (empty: in no menu).

#include <optional>
#include <span>
#include <string_view>

namespace engine {

struct WindowCommandRow {
  std::string_view id;
  std::string_view label;
  std::string_view menu;
  std::optional<std::string_view> shortcut;
};

struct ToolRow {
  std::string_view id; // "tools.select." followed by the tool's name
  std::string_view label;
  std::optional<std::string_view> key;
};

std::span<const WindowCommandRow> window_command_rows() noexcept;
std::span<const ToolRow> tool_rows() noexcept;

} // namespace engine
