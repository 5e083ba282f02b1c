/*
 * Looks through a request for the first command id that the allowlist refuses and returns it; an
 * empty result means that none was refused. A plain method is mapped to its command by
 * named_command, while a batch is walked step by step in batch_command, which calls itself for
 * nested batches and uses the same `refused` predicate at every depth. A method that named_command
 * does not recognise yields no command.
 */
#include "automation/first_disallowed_command.hpp"

#include <nlohmann/json.hpp>

#include <functional>

namespace automation {
namespace {

using Json = nlohmann::json;

std::optional<std::string> string_member(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it != object.end() && it->is_string())
    return it->get<std::string>();
  return std::nullopt;
}

std::optional<std::string> named_command(std::string_view method, const Json &params);

std::optional<std::string> batch_command(const Json &params,
                                         const std::function<bool(const std::string &)> &refused) {
  const auto steps = params.find("steps");
  if (steps == params.end() || !steps->is_array())
    return std::nullopt;
  for (const auto &step : *steps) {
    if (!step.is_object())
      continue;
    // A string `command` settles the step by itself: its `method` is then not looked at.
    if (auto command = string_member(step, "command")) {
      if (refused(*command))
        return command;
      continue;
    }
    if (auto method = string_member(step, "method")) {
      const auto inner = step.find("params");
      // Absent params become null, which the object tests here and in named_command treat as
      // naming no command.
      const Json nested = inner == step.end() ? Json() : *inner;
      if (*method == "batch") {
        if (nested.is_object())
          if (auto found = batch_command(nested, refused))
            return found;
        continue;
      }
      if (auto command = named_command(*method, nested); command && refused(*command))
        return command;
    }
  }
  return std::nullopt;
}

std::optional<std::string> named_command(std::string_view method, const Json &params) {
  if (!params.is_object())
    return std::nullopt;
  if (method == "engine.execute" || method == "ui.menu.invoke") {
    // `id` is consulted only when `command` is missing or not a string.
    if (auto command = string_member(params, "command"))
      return command;
    return string_member(params, "id");
  }
  if (method == "ui.dialog.open") {
    const auto kind = string_member(params, "kind");
    if (kind && (*kind == "command" || *kind == "Command"))
      return string_member(params, "command");
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> first_disallowed_command(const CommandAllowlist *allowlist,
                                                    std::string_view method, const Json &params) {
  // Without an allowlist there is no restriction, so the request is not examined.
  if (!allowlist)
    return std::nullopt;
  const auto refused = [&](const std::string &id) { return !allowlist->allows(id); };
  if (method == "batch")
    return params.is_object() ? batch_command(params, refused) : std::nullopt;
  auto command = named_command(method, params);
  if (command && refused(*command))
    return command;
  return std::nullopt;
}

} // namespace automation
