#pragma once
// The catalogue rows of the "select." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::select_cmds {

std::span<const CommandRow> select_rows() noexcept;

} // namespace engine::select_cmds
