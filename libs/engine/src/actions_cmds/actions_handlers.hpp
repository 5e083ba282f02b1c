/*
 * Gives the command table in actions_rows a function for each row that names a handler. The shared
 * signature lets them all fill the same field of a row, so a handler added here is reachable as a
 * command only once a row binds it to an id.
 */
#pragma once
// The handlers of the "actions." commands built so far; each takes the engine and the JSON
// parameters and answers a JSON object or InvalidParams under its own id.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::actions_cmds {

// A failing step does not make the command fail: the result is still ok and carries "failed",
// which action_error_report turns into text.
EngineResult<nlohmann::json> play_action(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> list_actions(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> get_action(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> set_action_color(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> delete_action(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> toggle_action_steps(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> move_action(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> rename_action(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> insert_action_step(Engine &engine, const nlohmann::json &params);
// Bound to the id actions.dialog; it addresses one step, or every step when none is given.
EngineResult<nlohmann::json> set_step_dialogs(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> assign_action_set(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> load_actions(Engine &engine, const nlohmann::json &params);

EngineResult<nlohmann::json> stop_message(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> photoshop_step(Engine &engine, const nlohmann::json &params);

// While a recording runs, its newest steps may exist only as command log records, until a flush
// stores them in the action.
EngineResult<nlohmann::json> record_action(Engine &engine, const nlohmann::json &params);
EngineResult<nlohmann::json> stop_recording(Engine &engine, const nlohmann::json &params);

} // namespace engine::actions_cmds
