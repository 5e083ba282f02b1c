#pragma once
// A recorded action and the readers of actions and step lists from JSON. An action's steps are
// (command id, JSON parameters) pairs played in order; `disabled` steps are skipped and
// `dialogs` steps show their dialog. The engine's Actions library (Engine::actions) is what
// "actions.list" lists and "actions.play" looks names up in.
//
// Readers fail with text only (action_from_json) or with InvalidParams under the caller's label
// in place of the command id (action_steps_from_json).

#include "engine/engine_error.hpp"

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct ActionStep {
  std::string id;
  doc::JsonValue params;
};

struct Action {
  std::string name;
  std::optional<std::string> set;
  std::string color;
  std::vector<ActionStep> steps;
  std::set<std::uint64_t> disabled; // 0-based step indexes
  std::set<std::uint64_t> dialogs;  // 0-based step indexes
};

// "name" (string, required), "set" (string or null), "color" (string), "steps" (array of
// [id, params] pairs), "disabled" and "dialogs" (arrays of unsigned integers); other members
// are ignored. The text names the member at fault.
[[nodiscard]] std::expected<Action, std::string> action_from_json(const nlohmann::json &value);

// An array of steps; an object's "steps"; else an object's "action" (its "steps" when it has
// them, else the member itself). A step is a bare id, an array led by the id (its second
// element the parameters, {} without one) or an object with "command" (else "id") and
// "params" ({} when absent).
[[nodiscard]] EngineResult<std::vector<ActionStep>>
action_steps_from_json(const nlohmann::json &value, std::string_view label);

} // namespace engine
