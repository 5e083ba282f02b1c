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
  bool switched_off = false; // set only by `ScriptEventsOff`
};

// Keeps script events from firing while it lives, whatever the preferences say, and puts the
// previous state back on every way out of the scope. The preferences record is left as it is,
// so work run meanwhile still sees and stores the user's own switch.
class ScriptEventsOff {
public:
  explicit ScriptEventsOff(Engine &engine);
  ~ScriptEventsOff();
  ScriptEventsOff(const ScriptEventsOff &) = delete;
  ScriptEventsOff &operator=(const ScriptEventsOff &) = delete;

private:
  Engine &engine_;
  bool was_off_;
};

// Runs the bindings of `event` and of "everything" in list order while the switch is on and no
// `ScriptEventsOff` is alive; answers how many ran.
std::size_t fire_script_events(Engine &engine, std::string_view event);

} // namespace engine
