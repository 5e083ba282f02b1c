#pragma once
// The catalogue rows of the "document." commands, one function per group of related commands.

#include "catalogue_row.hpp"

namespace engine::document_cmds {

std::span<const CommandRow> document_rows() noexcept;

} // namespace engine::document_cmds
