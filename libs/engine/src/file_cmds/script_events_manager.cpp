/*
 * Reads and edits the preference that binds scripts or recorded steps to application events. The
 * command loads the stored state, lets changed_state apply the parameters to a copy, stores the
 * copy if it differs, and answers from the preferences read again. An error in any parameter
 * therefore leaves the earlier edits of the same call unstored.
 */
#include "file_cmds/script_events_manager.hpp"

#include "engine/script_steps.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "settings/preferences.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace engine::file_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kCommand = "file.scripts.scriptEventsManager";

// The id is what bindings store and what "event" must match exactly; the label is only sent back
// in the answer.
struct ScriptEvent {
  std::string_view id;
  std::string_view label;
};

constexpr std::array<ScriptEvent, 8> events = {{
    {"startApplication", "Start Application"},
    {"newDocument", "New Document"},
    {"openDocument", "Open Document"},
    {"saveDocument", "Save Document"},
    {"closeDocument", "Close Document"},
    {"print", "Print Document"},
    {"export", "Export Document"},
    {"everything", "Everything"},
}};

// The comparison covers both fields, and the command uses it to decide whether anything needs
// storing.
struct ScriptEventsState {
  bool enabled = false;
  json bindings = json::array();
  friend bool operator==(const ScriptEventsState &, const ScriptEventsState &) = default;
};

EngineError manager_error(std::string message) {
  return EngineError::invalid_params(std::string(kCommand), std::move(message));
}

// Relies on the preferences holding both keys, with "enabled" a boolean: the lookups on a const
// value cannot add a missing key.
ScriptEventsState stored_state(const Engine &engine) {
  const json section = prefs::current_preferences(engine)["scriptEvents"];
  return {section["enabled"].get<bool>(), section["bindings"]};
}

// The index "remove" names: a non-negative integer, or a finite float rounded half away from
// zero (saturating); none for anything else or a negative index.
std::optional<std::uint64_t> remove_index(const json &value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer())
    return value.get<std::int64_t>() < 0 ? std::nullopt : std::optional(value.get<std::uint64_t>());
  if (!value.is_number_float() || !std::isfinite(value.get<double>()))
    return std::nullopt;
  // Rounding comes before the sign test, so -0.4 becomes index 0 while -0.5 becomes -1 and names
  // nothing.
  const double rounded = std::round(value.get<double>());
  if (rounded < 0)
    return std::nullopt;
  // As a double this is 2^64, one past the largest index. Casting a value that large would be
  // undefined, so it saturates, and the size check in changed_state then refuses it.
  constexpr double kLimit = 18446744073709551615.0;
  return rounded >= kLimit ? std::numeric_limits<std::uint64_t>::max()
                           : static_cast<std::uint64_t>(rounded);
}

// The binding to add: "add", else the top-level shorthand of a text "event" and a non-empty
// text "script".
std::optional<json> add_request(const json &params) {
  // A present "add" wins whatever its type. Even null is passed on, and new_binding refuses it,
  // instead of the shorthand being tried.
  if (const auto add = params.find("add"); add != params.end())
    return *add;
  const auto event = params.find("event");
  const auto script = params.find("script");
  if (event == params.end() || !event->is_string() || script == params.end() ||
      !script->is_string() || script->get_ref<const std::string &>().empty())
    return std::nullopt;
  return json{{"event", *event}, {"script", *script}, {"name", params.value("name", json())}};
}

bool is_event_id(const std::string &id) {
  return std::any_of(events.begin(), events.end(),
                     [&](const ScriptEvent &event) { return event.id == id; });
}

std::string event_ids() {
  std::vector<std::string_view> ids;
  for (const ScriptEvent &event : events)
    ids.push_back(event.id);
  return fmt::format("{}", fmt::join(ids, "|"));
}

// The file name of a script path: what follows its last slash or backslash.
std::string script_name(const std::string &script) {
  const std::size_t slash = script.find_last_of("/\\");
  return slash == std::string::npos ? script : script.substr(slash + 1);
}

// Parses the steps only to validate them; the parsed form is dropped.
EngineResult<void> check_steps(const Engine &engine, const json &steps) {
  auto parsed = parse_steps_value(steps, kCommand);
  if (!parsed)
    return std::unexpected(std::move(parsed.error()));
  return check_step_commands(engine, *parsed, kCommand);
}

// The binding an add object describes; the stored steps stay as given.
EngineResult<json> new_binding(const Engine &engine, const json &add) {
  const auto event = add.is_object() ? add.find("event") : add.end();
  // Must stay ahead of the value() calls below, which throw when add is not an object.
  if (!add.is_object() || event == add.end() || !event->is_string())
    return std::unexpected(manager_error("add needs \"event\""));
  const std::string &id = event->get_ref<const std::string &>();
  if (!is_event_id(id))
    return std::unexpected(manager_error(fmt::format("unknown event `{}` ({})", id, event_ids())));
  const json script = add.value("script", json());
  const json steps = add.value("steps", json());
  // Either source is enough, and both may be given. A script that is not text counts as absent and
  // is stored as null.
  if (!script.is_string() && steps.is_null())
    return std::unexpected(manager_error("add needs \"script\" (a file) or \"steps\" (an action)"));
  if (!steps.is_null())
    if (auto checked = check_steps(engine, steps); !checked)
      return std::unexpected(std::move(checked.error()));
  const json name = add.value("name", json());
  // The name falls back in order: the given text, the script's file name, then "Action". A script
  // "jobs/run.json" without a name is stored as "run.json".
  return json{{"event", id},
              {"script", script.is_string() ? script : json()},
              {"steps", steps},
              {"name", name.is_string()     ? name.get<std::string>()
                       : script.is_string() ? script_name(script.get<std::string>())
                                            : std::string("Action")}};
}

// The order of the edits matters. After "removeAll" the list is empty, so a "remove" of 0 in the
// same call fails with "no binding 0". An "add" comes last and can turn the switch back on after
// "enabled": false.
EngineResult<ScriptEventsState> changed_state(const Engine &engine, ScriptEventsState state,
                                              const json &params) {
  if (const auto enabled = params.find("enabled"); enabled != params.end() && enabled->is_boolean())
    state.enabled = enabled->get<bool>();
  if (params.value("removeAll", json()) == json(true))
    state.bindings = json::array();
  if (const auto remove = params.find("remove"); remove != params.end())
    if (const auto index = remove_index(*remove)) {
      if (*index >= state.bindings.size())
        return std::unexpected(manager_error(fmt::format("no binding {}", *index)));
      // Later bindings move down by one, so indexes a caller got earlier no longer match them.
      state.bindings.erase(static_cast<std::size_t>(*index));
    }
  if (const auto add = add_request(params)) {
    auto binding = new_binding(engine, *add);
    if (!binding)
      return std::unexpected(std::move(binding.error()));
    state.bindings.push_back(std::move(*binding));
    // Here add is known to be an object, because new_binding accepted it. Only a literal false
    // keeps the switch as it was; the shorthand carries no "enable" and so turns it on.
    const auto enable = add->find("enable");
    if (enable == add->end() || *enable != json(false))
      state.enabled = true;
  }
  return state;
}

// The changed preferences are applied only once the new section has been accepted.
EngineResult<void> store_state(Engine &engine, const ScriptEventsState &state) {
  const json section = {{"enabled", state.enabled}, {"bindings", state.bindings}};
  if (auto stored = prefs::set_preference(engine, "scriptEvents", section, false); !stored)
    return std::unexpected(EngineError::message(stored.error()));
  prefs::apply_changed_preferences(engine);
  return {};
}

json events_json() {
  json out = json::array();
  for (const ScriptEvent &event : events)
    out.push_back({{"id", event.id}, {"label", event.label}});
  return out;
}

} // namespace

EngineResult<json> script_events_manager_cmd(Engine &engine, const json &params) {
  const ScriptEventsState before = stored_state(engine);
  // Params that are not an object count as empty, since value() in changed_state needs an object.
  // Nothing changes then, and the call just reports the current state.
  auto after = changed_state(engine, before, params.is_object() ? params : json::object());
  if (!after)
    return std::unexpected(std::move(after.error()));
  if (!(*after == before))
    if (auto stored = store_state(engine, *after); !stored)
      return std::unexpected(std::move(stored.error()));
  const json written = settings::serialize_preferences(prefs::current_preferences(engine));
  return json{{"enabled", written["scriptEvents"]["enabled"]},
              {"bindings", written["scriptEvents"]["bindings"]},
              {"events", events_json()}};
}

} // namespace engine::file_cmds
