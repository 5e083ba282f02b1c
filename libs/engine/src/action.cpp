/*
 * Reads actions from JSON in two ways of differing strictness. action_from_json takes a whole
 * action, insists on exact [id, params] pairs and answers problems as plain text.
 * action_steps_from_json takes only the steps, accepts several layouts for the list and for each
 * step, and answers InvalidParams under the caller's label. Both stop at the first bad value and
 * hand back no partial result. Neither checks that a command id exists.
 */
#include "engine/action.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using nlohmann::json;

// Answers two failures, an object with neither "steps" nor "action" and a step of no readable
// shape, so the text covers both.
constexpr std::string_view kObjectStepHelp = "an action object needs \"steps\"\n"
                                             "step needs \"command\"\n"
                                             "each step is [id, params], {\"command\", "
                                             "\"params\"} or an id";

// For a "name" of 5 this reads: invalid type for `name`: number, expected a string.
std::string type_error(std::string_view member, std::string_view expected, const json &value) {
  return fmt::format("invalid type for `{}`: {}, expected {}", member, value.type_name(), expected);
}

// The set sorts the indices and drops duplicates, so [3, 1, 3] becomes {1, 3}. Indices are not
// compared with the number of steps, so one past the last step is kept.
std::expected<std::set<std::uint64_t>, std::string> index_set(const json &value,
                                                              std::string_view member) {
  if (!value.is_array())
    return std::unexpected(type_error(member, "an array of unsigned integers", value));
  std::set<std::uint64_t> out;
  for (const json &index : value) {
    // Parsed text yields an unsigned number for 2 but not for -1 or 2.0, which are refused. A JSON
    // value built in code from a signed integer is refused too, even when it is positive.
    if (!index.is_number_unsigned())
      return std::unexpected(type_error(member, "an array of unsigned integers", index));
    out.insert(index.get<std::uint64_t>());
  }
  return out;
}

// The strict step reader: no bare ids and no objects, and the params may be any JSON value, null
// included.
std::expected<std::vector<ActionStep>, std::string> pair_steps(const json &value) {
  if (!value.is_array())
    return std::unexpected(type_error("steps", "an array of [id, params] pairs", value));
  std::vector<ActionStep> steps;
  for (const json &step : value) {
    // The size is tested before step[0] is read, since indexing a const array past its end is
    // undefined.
    if (!step.is_array() || step.size() != 2 || !step[0].is_string())
      return std::unexpected(
          fmt::format("invalid step in `steps`: {}, expected [id, params]", step.dump()));
    steps.push_back({step[0].get<std::string>(), doc::JsonValue(step[1])});
  }
  return steps;
}

EngineError step_error(std::string_view label, std::string message) {
  return EngineError::invalid_params(std::string(label), std::move(message));
}

// The lenient step reader. "x", ["x"] and {"id": "x"} all give command x with empty object params.
// In an array, elements after the second are ignored.
EngineResult<ActionStep> read_step(const json &step, std::string_view label) {
  if (step.is_string())
    return ActionStep{step.get<std::string>(), doc::JsonValue(json::object())};
  // An empty array has no step[0] to read, so it falls through to the help text at the end.
  if (step.is_array() && !step.empty()) {
    if (!step[0].is_string())
      return std::unexpected(step_error(label, "step id must be a string"));
    return ActionStep{step[0].get<std::string>(),
                      doc::JsonValue(step.size() >= 2 ? step[1] : json::object())};
  }
  if (step.is_object()) {
    const auto command = step.find("command");
    // "command" wins over "id" by being present: if it is there but is not a string, "id" is not
    // tried and the step is refused.
    const auto id = command != step.end() ? command : step.find("id");
    if (id != step.end() && id->is_string()) {
      // Only absent params become an empty object; an explicit null is passed on as null.
      const auto params = step.find("params");
      return ActionStep{id->get<std::string>(),
                        doc::JsonValue(params != step.end() ? *params : json::object())};
    }
  }
  return std::unexpected(step_error(label, std::string(kObjectStepHelp)));
}

} // namespace

// Only "name" is required. Absent members leave the Action's defaults in place, and unknown
// members are ignored.
std::expected<Action, std::string> action_from_json(const json &value) {
  if (!value.is_object())
    return std::unexpected(
        fmt::format("invalid type: {}, expected an action object", value.type_name()));
  Action action;
  const auto name = value.find("name");
  if (name == value.end())
    return std::unexpected(std::string("missing field `name`"));
  if (!name->is_string())
    return std::unexpected(type_error("name", "a string", *name));
  action.name = name->get<std::string>();
  // A null "set" counts as absent. "color" below has no such leniency: null there is an error.
  if (const auto set = value.find("set"); set != value.end() && !set->is_null()) {
    if (!set->is_string())
      return std::unexpected(type_error("set", "a string or null", *set));
    action.set = set->get<std::string>();
  }
  if (const auto color = value.find("color"); color != value.end()) {
    if (!color->is_string())
      return std::unexpected(type_error("color", "a string", *color));
    action.color = color->get<std::string>();
  }
  if (const auto steps = value.find("steps"); steps != value.end()) {
    auto read = pair_steps(*steps);
    if (!read)
      return std::unexpected(std::move(read.error()));
    action.steps = std::move(*read);
  }
  // Each member name is paired with the field it fills, so both lists pass through the same check
  // and errors name the right member.
  for (const auto &[member, target] :
       {std::pair{"disabled", &action.disabled}, std::pair{"dialogs", &action.dialogs}}) {
    if (const auto it = value.find(member); it != value.end()) {
      auto read = index_set(*it, member);
      if (!read)
        return std::unexpected(std::move(read.error()));
      *target = std::move(*read);
    }
  }
  return action;
}

// The list may be the value itself, its "steps", the "steps" of an object under "action", or an
// array directly under "action". `list` points into `value`, so nothing is copied while the list
// is being located.
EngineResult<std::vector<ActionStep>> action_steps_from_json(const json &value,
                                                             std::string_view label) {
  const json *list = &value;
  if (value.is_object()) {
    // "steps" is chosen by presence alone: if it is not an array the call fails, even when a
    // usable "action" stands beside it.
    if (const auto steps = value.find("steps"); steps != value.end()) {
      list = &*steps;
    } else if (const auto action = value.find("action"); action != value.end()) {
      const auto inner = action->is_object() ? action->find("steps") : action->end();
      // An "action" object without "steps" leaves `list` on that object, which the array check
      // below then refuses.
      list = action->is_object() && inner != action->end() ? &*inner : &*action;
    } else {
      return std::unexpected(step_error(label, std::string(kObjectStepHelp)));
    }
  } else if (!value.is_array()) {
    return std::unexpected(step_error(label, "an action must be an array of steps or an object"));
  }
  if (!list->is_array())
    return std::unexpected(step_error(label, "steps must be an array"));
  std::vector<ActionStep> steps;
  for (const json &step : *list) {
    auto read = read_step(step, label);
    if (!read)
      return std::unexpected(std::move(read.error()));
    steps.push_back(std::move(*read));
  }
  return steps;
}

} // namespace engine
