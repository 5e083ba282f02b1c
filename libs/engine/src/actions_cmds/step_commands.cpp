// "actions.stopMessage" and "actions.photoshopStep": steps that only mean something inside a
// playing action. A failing step stops the action, so both answer through their error.

#include "actions_cmds/actions_handlers.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

// A missing member, one of another type and parameters that are no object all give the fallback.
// An empty string gives it only when allow_empty is false.
std::string string_member(const json &params, std::string_view key, std::string fallback,
                          bool allow_empty) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  if (it == params.end() || !it->is_string())
    return fallback;
  const auto &text = it->get_ref<const std::string &>();
  return text.empty() && !allow_empty ? fallback : text;
}

} // namespace

EngineResult<json> stop_message(Engine &, const json &params) {
  const std::string message = string_member(params, "message", "Stop", true);
  const auto it = params.is_object() ? params.find("allowContinue") : params.end();
  // Only a boolean true lets the action go on; 1 or "true" falls through to the error, which ends
  // the steps in play_steps.
  if (it != params.end() && it->is_boolean() && it->get<bool>())
    return json{{"message", message}, {"continued", true}};
  return std::unexpected(EngineError::message("stopped by the action: " + message));
}

// Answers with an error on every call, so reaching this step stops the action. A disabled step is
// skipped by play_steps before it is run.
EngineResult<json> photoshop_step(Engine &, const json &params) {
  // An empty name falls back to "this step", while an empty event is shown as it is.
  const std::string name = string_member(params, "name", "this step", false);
  const std::string event = string_member(params, "event", "?", true);
  return std::unexpected(EngineError::message(
      fmt::format("Photoshop step \"{}\" ({}) has no Sorvanta equivalent yet; switch it off in "
                  "the Actions panel to skip it",
                  name, event)));
}

} // namespace engine::actions_cmds
