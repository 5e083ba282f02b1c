#pragma once
// The catalogue rows of the "color." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::color_cmds {

std::span<const CommandRow> color_rows() noexcept;

} // namespace engine::color_cmds
