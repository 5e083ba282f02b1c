#pragma once
// The catalogue rows of the "session." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::session_cmds {

std::span<const CommandRow> session_rows() noexcept;

} // namespace engine::session_cmds
