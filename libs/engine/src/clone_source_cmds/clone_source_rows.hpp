#pragma once
// The catalogue rows of the "cloneSource." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::clone_source_cmds {

std::span<const CommandRow> clone_source_rows() noexcept;

} // namespace engine::clone_source_cmds
