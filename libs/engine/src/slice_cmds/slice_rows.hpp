#pragma once
// The catalogue rows of the "slice." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::slice_cmds {

std::span<const CommandRow> slice_rows() noexcept;

} // namespace engine::slice_cmds
