#pragma once
// The catalogue rows of the "brush." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::brush_cmds {

std::span<const CommandRow> brush_rows() noexcept;

} // namespace engine::brush_cmds
