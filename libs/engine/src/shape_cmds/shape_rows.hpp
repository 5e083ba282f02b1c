#pragma once
// The catalogue rows of the "shape." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::shape_cmds {

std::span<const CommandRow> shape_rows() noexcept;

} // namespace engine::shape_cmds
