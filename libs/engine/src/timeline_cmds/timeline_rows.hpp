#pragma once
// The catalogue rows of the "timeline." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::timeline_cmds {

std::span<const CommandRow> timeline_rows() noexcept;

} // namespace engine::timeline_cmds
