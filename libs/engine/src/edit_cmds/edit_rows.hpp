#pragma once
// The catalogue rows of the "edit." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::edit_cmds {

std::span<const CommandRow> edit_rows() noexcept;
std::span<const CommandRow> fill_rows() noexcept;
std::span<const CommandRow> transform_rows() noexcept;
std::span<const CommandRow> preference_rows() noexcept;

} // namespace engine::edit_cmds
