#pragma once
// The state of the engine's Actions library besides its list of actions (Engine::actions): the
// recording in progress (Engine::recording) and the playbacks in progress with the library's
// change counter (Engine::action_play). Plain records; action_library.hpp holds what reads them.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// The action receiving recorded steps: the log entries from `mark` to the end of
// Engine::command_log are its pending steps.
struct ActionRecording {
  std::uint64_t action = 0; // index into the library's actions
  std::uint64_t mark = 0;   // position in the command log
};

struct ActionPlayState {
  std::vector<std::string> playing; // names of the actions being played, outermost first
  std::uint8_t depth = 0;           // playbacks in progress, saturating at 255
  std::uint64_t revision = 0;       // raised by every change of the library, saturating
};

} // namespace engine
