// Catalogue rows of the "prefs." commands.

#include "prefs_cmds/prefs_rows.hpp"

#include "prefs_cmds/prefs_handlers.hpp"

#include "engine/availability.hpp"

namespace engine::prefs_cmds {
namespace {

// Each row ties a command id and its catalogue position to the handler that runs it. The
// signatures are raw strings with `~` as delimiter, so the quotes of the JSON they show need no
// escapes.
constexpr CommandRow rows[] = {
    {.position = 562,
     .id = "prefs.get",
     .title = "Get Preferences",
     .signature =
         R"~({"path":"section.key"?=everything (e.g. "performance.historyStates", "colorSettings.workingRgb")})~",
     .handler = prefs_get},
    {.position = 563,
     .id = "prefs.set",
     .title = "Set Preferences",
     .signature =
         R"~({"path":"section.key","value":json} or {"values":{"section.key":json,…}} (validated; all or nothing))~",
     .handler = prefs_set},
    {.position = 564,
     .id = "prefs.reset",
     .title = "Reset Preferences",
     .signature = R"~({"path":"section|section.key"?=everything})~",
     .handler = prefs_reset},
};

} // namespace

// The span views an array of static storage, so it stays valid for the whole run.
std::span<const CommandRow> prefs_rows() noexcept { return rows; }

} // namespace engine::prefs_cmds
