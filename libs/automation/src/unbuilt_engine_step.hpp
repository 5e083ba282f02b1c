#pragma once
// The engine services some scoped operations end in (placing a file, applying and importing data
// sets) are not built yet; until they are, the operation answers the engine's own error for the
// command it stands in for, so no client mistakes it for a success.

#include "automation/automation_error.hpp"
#include "engine/engine_error.hpp"

#include <string>

namespace automation {

inline AutomationError unbuilt_engine_step(std::string command_id) {
  return AutomationError::from_engine(engine::EngineError::unavailable(
      std::move(command_id), "this command is not part of this build yet"));
}

} // namespace automation
