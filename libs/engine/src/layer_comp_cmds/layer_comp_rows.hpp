#pragma once
// The catalogue rows of the "layerComp." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::layer_comp_cmds {

std::span<const CommandRow> layer_comp_rows() noexcept;

} // namespace engine::layer_comp_cmds
