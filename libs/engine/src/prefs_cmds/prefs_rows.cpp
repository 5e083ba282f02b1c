// Catalogue rows of the "prefs." commands.

#include "prefs_cmds/prefs_rows.hpp"

#include "engine/availability.hpp"

namespace engine::prefs_cmds {
namespace {

constexpr CommandRow rows[] = {
    {.position = 562, .id = "prefs.get", .title = "Get Preferences", .signature = "{…}"},
    {.position = 563, .id = "prefs.set", .title = "Set Preferences", .signature = "{…}"},
    {.position = 564,
     .id = "prefs.reset",
     .title = "Reset Preferences",
     .signature = R"~({"path":"section|section.key"?=everything})~"},
};

} // namespace

std::span<const CommandRow> prefs_rows() noexcept { return rows; }

} // namespace engine::prefs_cmds
