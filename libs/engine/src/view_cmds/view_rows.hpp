#pragma once
// The catalogue rows of the "view." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::view_cmds {

std::span<const CommandRow> view_rows() noexcept;

} // namespace engine::view_cmds
