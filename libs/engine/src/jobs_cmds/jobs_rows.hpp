#pragma once
// The catalogue rows of the "jobs." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::jobs_cmds {

std::span<const CommandRow> jobs_rows() noexcept;

} // namespace engine::jobs_cmds
