#pragma once
// The catalogue rows of the "count." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::count_cmds {

std::span<const CommandRow> count_rows() noexcept;

} // namespace engine::count_cmds
