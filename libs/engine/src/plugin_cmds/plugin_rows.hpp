#pragma once
// The catalogue rows of the "plugin." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::plugin_cmds {

std::span<const CommandRow> plugin_rows() noexcept;

} // namespace engine::plugin_cmds
