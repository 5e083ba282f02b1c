#pragma once
// The catalogue rows of the "channel." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::channel_cmds {

std::span<const CommandRow> channel_rows() noexcept;

} // namespace engine::channel_cmds
