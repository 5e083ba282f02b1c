#pragma once
// The catalogue rows of the "paint." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::paint_cmds {

std::span<const CommandRow> paint_rows() noexcept;

} // namespace engine::paint_cmds
