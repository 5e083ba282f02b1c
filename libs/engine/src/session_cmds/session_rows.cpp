// Catalogue rows of the "session." commands.

#include "session_cmds/session_rows.hpp"

#include "engine/availability.hpp"
#include "engine/engine.hpp"
#include "engine/inspect.hpp"

namespace engine::session_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 46,
     .id = "session.inspect",
     .title = "Inspect Session",
     .signature = "{}",
     .handler = run_session_inspect},
};

} // namespace

std::span<const CommandRow> session_rows() noexcept { return rows; }

} // namespace engine::session_cmds
