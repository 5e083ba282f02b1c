#pragma once
// The catalogue rows of the "style." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::style_cmds {

std::span<const CommandRow> style_rows() noexcept;

} // namespace engine::style_cmds
