#pragma once
// "file.scripts.scriptEventsManager": the switch and the bindings of script events, kept in the
// "scriptEvents" preferences. The command works on copies and stores them only when every
// parameter passed, and only when something changed; it touches no document.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::file_cmds {

// "enabled", "removeAll", "remove" (an index), then "add" {"event", "script", "steps",
// "name", "enable"} or its shorthand of top-level "event" and "script". Answers
// {"enabled", "bindings", "events"}.
EngineResult<nlohmann::json> script_events_manager_cmd(Engine &engine,
                                                       const nlohmann::json &params);

} // namespace engine::file_cmds
