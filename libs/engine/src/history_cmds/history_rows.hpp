#pragma once
// The catalogue rows of the "history." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::history_cmds {

std::span<const CommandRow> history_rows() noexcept;

} // namespace engine::history_cmds
