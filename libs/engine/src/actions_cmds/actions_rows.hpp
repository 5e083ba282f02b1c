#pragma once
// The catalogue rows of the "actions." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::actions_cmds {

std::span<const CommandRow> actions_rows() noexcept;

} // namespace engine::actions_cmds
