#pragma once
// The catalogue rows of the "filter." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::filter_cmds {

std::span<const CommandRow> blur_rows() noexcept;
std::span<const CommandRow> effect_rows() noexcept;
std::span<const CommandRow> filter_rows() noexcept;
std::span<const CommandRow> gallery_rows() noexcept;

} // namespace engine::filter_cmds
