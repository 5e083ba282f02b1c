#pragma once
// The catalogue rows of the "swatches." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::swatches_cmds {

std::span<const CommandRow> swatches_rows() noexcept;

} // namespace engine::swatches_cmds
