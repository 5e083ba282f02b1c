#pragma once
// The work of one batch run, read from its --actions file: the steps every input file runs, the
// Actions set that must be loaded in each session while they run (so that a played action can
// play the set's other actions), and the warnings shown once before the first file.
//
// Three kinds of file: a Photoshop action file (.atn by name, or by its first four bytes
// 00 00 00 10), an Actions set in JSON ({"actions": [{"name", "steps"}…]} or a bare array of
// named actions) and a plain step list as a recorded action or a droplet stores it. A set always
// gives the one step "actions.play" with the chosen action's name.

#include "engine/action.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct BatchActions {
  std::vector<engine::ActionStep> steps;
  std::vector<engine::Action> set; // empty for a plain step list
  std::vector<std::string> warnings;
};

[[nodiscard]] std::expected<BatchActions, std::string>
load_batch_actions(const std::string &path, const std::optional<std::string> &action);

[[nodiscard]] std::expected<BatchActions, std::string>
parse_batch_actions_json(const std::string &text, const std::optional<std::string> &action);

// Every name in backquotes, in order, joined by ", ".
std::string quoted_action_names(const std::vector<engine::Action> &actions);

} // namespace cli
