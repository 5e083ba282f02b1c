#pragma once
// The catalogue rows of the "layer." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::layer_cmds {

std::span<const CommandRow> layer_rows() noexcept;
std::span<const CommandRow> arrange_rows() noexcept;
std::span<const CommandRow> content_rows() noexcept;
std::span<const CommandRow> masks_rows() noexcept;
std::span<const CommandRow> structure_rows() noexcept;
std::span<const CommandRow> layer_mask_rows() noexcept;
std::span<const CommandRow> style_rows() noexcept;
std::span<const CommandRow> smart_rows() noexcept;
std::span<const CommandRow> video_rows() noexcept;

} // namespace engine::layer_cmds
