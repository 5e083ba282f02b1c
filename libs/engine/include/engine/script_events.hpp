#pragma once
// Script events: the steps bound to an event in the "scriptEvents" preferences run when the
// engine or the editor fires that event ("startApplication", "newDocument", "openDocument",
// "saveDocument", "closeDocument", "print", "export"); a binding for "everything" runs at
// every one of them.
//
// Firing runs synchronously on the engine's thread, each binding's steps through the command
// road. Nothing a binding does reaches the caller: every run, good or failed, leaves a report
// in the engine. While bindings run, the events their steps fire are ignored, so a binding that
// makes a new document does not run itself again.

#include "doc/json_value.hpp"

#include <cstddef>
#include <deque>
#include <string_view>

namespace engine {

struct Engine;

inline constexpr std::size_t kScriptEventReportsKept = 32;

struct ScriptEventRuns {
  // {"event", "binding", "results"} or {"event", "binding", "error"}, newest last.
  std::deque<doc::JsonValue> reports;
  bool running = false;
};

// Runs the bindings of `event` and of "everything" in list order while the switch is on;
// answers how many ran.
std::size_t fire_script_events(Engine &engine, std::string_view event);

} // namespace engine
