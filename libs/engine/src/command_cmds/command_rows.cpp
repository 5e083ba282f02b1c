// Catalogue rows of the "command." commands.

#include "command_cmds/command_rows.hpp"

#include "engine/availability.hpp"
#include "engine/command_list.hpp"
#include "engine/engine.hpp"

namespace engine::command_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 50,
     .id = "command.list",
     .title = "List Commands",
     .signature = "{}",
     .handler = run_command_list},
};

} // namespace

std::span<const CommandRow> command_rows() noexcept { return rows; }

} // namespace engine::command_cmds
