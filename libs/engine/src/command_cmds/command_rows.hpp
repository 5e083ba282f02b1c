#pragma once
// The catalogue rows of the "command." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::command_cmds {

std::span<const CommandRow> command_rows() noexcept;

} // namespace engine::command_cmds
