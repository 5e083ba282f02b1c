#pragma once
// The catalogue rows of the "prefs." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::prefs_cmds {

std::span<const CommandRow> prefs_rows() noexcept;

} // namespace engine::prefs_cmds
