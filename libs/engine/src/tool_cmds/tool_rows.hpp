#pragma once
// The catalogue rows of the "tool." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::tool_cmds {

std::span<const CommandRow> tool_rows() noexcept;

} // namespace engine::tool_cmds
