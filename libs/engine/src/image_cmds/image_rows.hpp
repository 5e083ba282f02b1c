#pragma once
// The catalogue rows of the "image." commands, one function per group of related commands.

#include "catalogue_row.hpp"

#include <vector>

namespace engine::image_cmds {

std::span<const CommandRow> mode_rows() noexcept;
std::span<const CommandRow> image_rows() noexcept;
std::span<const CommandRow> analysis_rows() noexcept;

// The sixteen adjustment kinds, each as an adjustment-layer entry and a direct adjustment.
void adjustment_entries(std::vector<CatalogueEntry> &out);

} // namespace engine::image_cmds
