#pragma once
// A Photoshop action file's set turned into engine actions, without touching any engine. A step
// whose event the import knows becomes engine steps; any other step (or one whose settings do
// not convert) becomes an "actions.photoshopStep" step carrying the step's event, name and
// descriptor (Base64 of its bytes as stored, or null), so nothing of the file is lost, and is
// listed as unsupported. A step switched off in the file is switched off here, and one that
// shows its dialog there shows it here.

#include "engine/action.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct AtnUnsupportedStep {
  std::string action;     // the action's name as read
  std::uint64_t step = 0; // 0-based position among the action's steps in the file
  std::string event;      // a four-character code as its characters, or the string id
  std::string name;       // the step's name in the file
};

struct AtnConversion {
  std::string set_name; // "Sorvanta Actions" when the file's is blank
  std::vector<Action> actions;
  std::vector<std::pair<std::string, std::string>> function_keys; // action, "Cmd+Shift+F5"
  std::vector<AtnUnsupportedStep> unsupported;
  std::vector<std::string> warnings; // the reader's
};

// The reader's error text when the bytes are no readable action file.
[[nodiscard]] std::expected<AtnConversion, std::string>
atn_to_actions(std::span<const std::uint8_t> bytes);

} // namespace engine
