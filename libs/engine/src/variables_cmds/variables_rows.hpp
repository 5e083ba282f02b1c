#pragma once
// The catalogue rows of the "variables." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::variables_cmds {

std::span<const CommandRow> variables_rows() noexcept;

} // namespace engine::variables_cmds
