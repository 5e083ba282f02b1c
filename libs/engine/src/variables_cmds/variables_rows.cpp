// Catalogue rows of the "variables." commands.

#include "variables_cmds/variables_rows.hpp"

#include "engine/availability.hpp"

namespace engine::variables_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 897,
     .id = "variables.list",
     .title = "List Variables",
     .signature = "{} → {defs,dataSets,active}",
     .check = check_has_document},
};

} // namespace

std::span<const CommandRow> variables_rows() noexcept { return rows; }

} // namespace engine::variables_cmds
