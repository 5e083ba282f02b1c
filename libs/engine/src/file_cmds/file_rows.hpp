#pragma once
// The catalogue rows of the "file." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::file_cmds {

std::span<const CommandRow> file_rows() noexcept;
std::span<const CommandRow> automate_rows() noexcept;
std::span<const CommandRow> export_rows() noexcept;

} // namespace engine::file_cmds
