#pragma once
// The catalogue rows of the "tools." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::tools_cmds {

std::span<const CommandRow> tools_rows() noexcept;

} // namespace engine::tools_cmds
