#pragma once
// What the command road reads of a command's row besides its CommandSpec, by id. Lookups go
// through the process catalogue (whatever table an engine runs with), so private tables of tests
// and tools see the same rules; both calls are constant time and allocate nothing.

#include "catalogue_row.hpp"

#include <string_view>

namespace engine {

// The row's facts; empty facts for an id that is not in the catalogue.
const CommandFacts &command_facts(std::string_view id) noexcept;

// Whether the id has every flag of `flags`: from its row (or, for a command the window runs
// itself, from the window's list) and from the prefix rules.
bool command_has(std::string_view id, CommandFlags flags) noexcept;

// Whether a command run is recorded as an action step: the rows that are always recorded (a few
// view and save commands the window logs) are, the rows that never are (the other action
// commands, the script runner, the transform repeats) are not, the rest when they change the
// document.
bool is_recordable_command(std::string_view id, bool changes_document) noexcept;

} // namespace engine
