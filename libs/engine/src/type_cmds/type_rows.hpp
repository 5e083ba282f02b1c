#pragma once
// The catalogue rows of the "type." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::type_cmds {

std::span<const CommandRow> type_rows() noexcept;
std::span<const CommandRow> option_rows() noexcept;
std::span<const CommandRow> style_rows() noexcept;

} // namespace engine::type_cmds
