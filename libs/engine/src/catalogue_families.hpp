#pragma once
// The explicit list of command families the catalogue is built from, the generated entries, and
// the flags that hold for ids by prefix or for commands the window runs itself.

#include "catalogue_row.hpp"

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

struct CommandFamily {
  std::string_view name;        // the first segment of the family's ids
  std::array<RowsFn, 9> groups; // the row functions of the family; unused ones are null
};

std::span<const CommandFamily> command_families() noexcept;

// The entries made from tables of their own: the adjustment kinds and the anchor edits.
void append_generated_entries(std::vector<CatalogueEntry> &out);

// The flags every id with a given prefix has ("filter." ids repeat as the last filter ...).
CommandFlags prefix_flags(std::string_view id) noexcept;

// An id the window runs itself (never in the catalogue) with the flags the rules give it.
struct WindowCommand {
  std::string_view id;
  CommandFlags flags;
};
std::span<const WindowCommand> window_commands() noexcept;
CommandFlags window_command_flags(std::string_view id) noexcept;

} // namespace engine
