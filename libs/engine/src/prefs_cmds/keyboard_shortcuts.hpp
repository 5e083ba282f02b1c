#pragma once
// "edit.keyboardShortcuts": switches sets, resets, assigns shortcuts and alternates (taking a new
// shortcut away from the entries that held it), manages saved sets, lists the bindable entries
// and reports the shortcuts several entries share. Every step works on a private copy of the
// preferences, which replaces the engine's only when something changed and every step passed.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

namespace engine::prefs_cmds {

EngineResult<nlohmann::json> edit_keyboard_shortcuts(Engine &engine, const nlohmann::json &params);

} // namespace engine::prefs_cmds
