#pragma once
// The process-wide command catalogue: every command the engine knows, each declared once, in
// the fixed catalogue order. Built on first use under a one-time guard, never changed and never
// freed afterwards, so entries and their texts may be kept and shared across threads freely.
//
// Lookup is by exact id (byte for byte: no case folding, prefixes or aliases) through a hash
// index, in constant time and without allocating. Entries of families that are not built yet
// are listed with their texts and checks but carry no handler; running one answers Unavailable
// naming the command.

#include "engine/command_spec.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The catalogue as a command table, for engine_new.
std::shared_ptr<const CommandTable> command_catalogue();

const CommandSpec *find_command(std::string_view id) noexcept;
std::span<const CommandSpec> all_commands() noexcept;

// A new list of every entry in catalogue order (what the one-time initialisation stores).
std::vector<CommandSpec> build_catalogue();

// One of the anchor-editing entries of paths: the shared name/layer piece, the entry's own
// piece and "} → {name,path}"; no menu path, no shortcut, a document must be open.
CommandSpec path_edit_entry(std::string_view id, std::string_view title, std::string_view own_piece,
                            CommandHandler run);

} // namespace engine
