#pragma once
// Step lists of scripts and script events: reading them from JSON values and script texts,
// checking their command ids against the engine's catalogue, and running them.
//
// A script text is either one JSON action (it starts with "{" or "["; see
// action_steps_from_json) or a command list, one "command.id {json params}" a line, where empty
// lines and lines starting with "#" or "//" are skipped. Readers answer InvalidParams under the
// id they are given ("file.scripts.browse" for script texts); running never fails itself.

#include "engine/action.hpp"
#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <span>
#include <string_view>
#include <vector>

namespace engine {

struct Engine;

// An array of steps, else "steps must be an array".
[[nodiscard]] EngineResult<std::vector<ActionStep>> parse_steps_value(const nlohmann::json &value,
                                                                      std::string_view id);

// The steps of a script text, byte-order marks and surrounding white space dropped.
[[nodiscard]] EngineResult<std::vector<ActionStep>> parse_script_file(std::string_view text);

// "unknown command `{}` in the script" under `id` for the first step the catalogue lacks.
[[nodiscard]] EngineResult<void>
check_step_commands(const Engine &engine, std::span<const ActionStep> steps, std::string_view id);

// Runs the steps in order through the command road, each waiting for its jobs, and stops after
// the first that fails (a played action's failed step included). One record per step run:
// {"command", "result"}, {"command", "error"} or, for a failed playback, all three.
nlohmann::json run_script_steps(Engine &engine, std::span<const ActionStep> steps);

} // namespace engine
