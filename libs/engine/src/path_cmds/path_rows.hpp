#pragma once
// The catalogue rows of the "path." commands, one function per group of related commands.

#include "catalogue_row.hpp"

#include <vector>

namespace engine::path_cmds {

std::span<const CommandRow> path_rows() noexcept;

// The six anchor-editing entries of paths.
void anchor_edit_entries(std::vector<CatalogueEntry> &out);

} // namespace engine::path_cmds
