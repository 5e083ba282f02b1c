#pragma once
// The catalogue rows of the "gradient." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::gradient_cmds {

std::span<const CommandRow> gradient_rows() noexcept;

} // namespace engine::gradient_cmds
