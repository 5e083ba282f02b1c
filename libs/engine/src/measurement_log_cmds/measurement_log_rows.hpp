#pragma once
// The catalogue rows of the "measurementLog." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::measurement_log_cmds {

std::span<const CommandRow> measurement_log_rows() noexcept;

} // namespace engine::measurement_log_cmds
