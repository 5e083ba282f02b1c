#pragma once
// The catalogue rows of the "pattern." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::pattern_cmds {

std::span<const CommandRow> pattern_rows() noexcept;

} // namespace engine::pattern_cmds
