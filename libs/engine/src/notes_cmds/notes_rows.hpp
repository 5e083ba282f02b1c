#pragma once
// The catalogue rows of the "notes." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::notes_cmds {

std::span<const CommandRow> notes_rows() noexcept;

} // namespace engine::notes_cmds
