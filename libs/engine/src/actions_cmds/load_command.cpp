// "actions.load": the actions of a Photoshop action file appended to the library. Actions of the
// same set go first unless told otherwise, names stay unique across the whole library (the
// loaded steps that call a renamed action follow it), and function keys become shortcuts.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"
#include "engine/atn_actions.hpp"
#include "engine/param_file_bytes.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;
using RenameMap = std::map<std::string, std::string>;

constexpr std::string_view kLoad = "actions.load";

EngineError load_invalid(std::string message) {
  return EngineError::invalid_params(std::string(kLoad), std::move(message));
}

// The outer result tells a bad value from a good one; an empty inner optional means the set name
// of the file stays. A blank string is refused, not taken as absent.
EngineResult<std::optional<std::string>> set_override(const json &params) {
  const auto it = params.find("set");
  if (it == params.end() || it->is_null())
    return std::optional<std::string>();
  const std::string_view name =
      it->is_string() ? settings::trim_unicode_space(it->get_ref<const std::string &>())
                      : std::string_view();
  if (name.empty())
    return std::unexpected(load_invalid("`set` must be a non-empty string"));
  return std::optional<std::string>(std::string(name));
}

// Replacing the actions of the same set is the default when the parameter is absent or null.
EngineResult<bool> replace_param(const json &params) {
  const auto it = params.find("replace");
  if (it == params.end() || it->is_null())
    return true;
  if (!it->is_boolean())
    return std::unexpected(load_invalid("`replace` must be true or false"));
  return it->get<bool>();
}

// Counts up from 2 until a name is free: with "Blur" and "Blur 2" taken, "Blur" becomes "Blur 3".
// The loop ends because `taken` is finite.
std::string free_name(const std::string &name, const std::set<std::string> &taken) {
  if (!taken.contains(name))
    return name;
  for (std::uint64_t n = 2;; ++n)
    if (std::string candidate = fmt::format("{} {}", name, n); !taken.contains(candidate))
      return candidate;
}

// Gives every loaded action a name no other action has; the first renaming of a name is the one
// the loaded calls of it follow.
RenameMap make_names_unique(std::vector<Action> &loaded, const std::vector<Action> &kept) {
  // Starts with the names of the kept actions and grows with each loaded one, so clashes inside
  // the file are settled as well.
  std::set<std::string> taken;
  for (const Action &action : kept)
    taken.insert(action.name);
  RenameMap renamed;
  for (Action &action : loaded) {
    std::string name = free_name(action.name, taken);
    if (name != action.name)
      renamed.try_emplace(action.name, name);
    action.name = name;
    taken.insert(std::move(name));
  }
  return renamed;
}

// Rewrites the value in place. One that is not a string, such as an index, is left as it is.
void follow_renamed(json &params, std::string_view key, const RenameMap &renamed) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string())
    return;
  if (const auto to = renamed.find(it->get<std::string>()); to != renamed.end())
    *it = to->second;
}

void follow_renamed_calls(std::vector<Action> &loaded, const RenameMap &renamed) {
  if (renamed.empty())
    return;
  for (Action &action : loaded)
    for (ActionStep &step : action.steps) {
      json &params = step.params.json();
      if (!params.is_object())
        continue;
      // A play step names one action, while a conditional step can name one for each of its two
      // outcomes.
      if (step.id == "actions.play")
        follow_renamed(params, "action", renamed);
      else if (step.id == "actions.conditional") {
        follow_renamed(params, "then", renamed);
        follow_renamed(params, "else", renamed);
      }
    }
}

// Each key leaves every other action's play shortcut before it is bound to its own action.
void bind_action_function_keys(Engine &engine,
                               const std::vector<std::pair<std::string, std::string>> &keys) {
  // Without keys the preferences are neither installed nor applied again.
  if (keys.empty())
    return;
  json preferences = prefs::current_preferences(engine);
  // Indexing creates a null entry when there is none, and the check below turns that, or another
  // value of the wrong type, into an object.
  json &shortcuts = preferences["shortcuts"];
  if (!shortcuts.is_object())
    shortcuts = json::object();
  for (const auto &[action, key] : keys) {
    // Erasing returns the next entry, so the loop header does not advance by itself. When two
    // loaded actions bring the same key, the later one removes the binding of the earlier and
    // keeps the key.
    for (auto it = shortcuts.begin(); it != shortcuts.end();) {
      const bool clash = it.key().starts_with("actions.play:") && *it == key;
      it = clash ? shortcuts.erase(it) : std::next(it);
    }
    shortcuts["actions.play:" + action] = key;
  }
  // The bindings are gathered in one copy, so the preferences are installed and applied once
  // however many keys there are.
  prefs::install_preferences(engine, std::move(preferences));
  prefs::apply_changed_preferences(engine);
}

// "step" is the index in the action of the file, which differs from the index in the library when
// an earlier step became several.
json unsupported_json(const std::vector<AtnUnsupportedStep> &steps) {
  json out = json::array();
  for (const AtnUnsupportedStep &s : steps)
    out.push_back({{"action", s.action}, {"step", s.step}, {"event", s.event}, {"name", s.name}});
  return out;
}

// The test subtracts because max - b cannot wrap, while a + b could. With b = 5 and a = max - 3, a
// is above max - 5 and the result is max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

} // namespace

// Reads and checks all the input before it copies the library, so a refusal leaves the library and
// the shortcuts as they were. After that it settles the set, removes the actions being replaced,
// makes the names unique, appends the actions and binds their keys.
EngineResult<json> load_actions(Engine &engine, const json &params) {
  // Replacing a set shifts the actions after it, and a recording refers to its action by index.
  if (engine.recording || engine.action_play.depth != 0)
    return std::unexpected(load_invalid("stop recording or playing before loading actions"));
  auto bytes = param_file_bytes(params, kLoad, ".atn file");
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  auto converted = atn_to_actions(*bytes);
  if (!converted)
    return std::unexpected(load_invalid(std::move(converted.error())));
  auto set = set_override(params);
  if (!set)
    return std::unexpected(std::move(set.error()));
  const auto replace = replace_param(params);
  if (!replace)
    return std::unexpected(std::move(replace.error()));

  AtnConversion &loaded = *converted;
  // The first dereference opens the result, the second the optional name inside it. This must come
  // before the replacement below, which compares against the final set name.
  if (*set) {
    loaded.set_name = **set;
    for (Action &action : loaded.actions)
      action.set = loaded.set_name;
  }
  std::vector<Action> next = library_actions(engine);
  // An action without a set never equals a name, so it is kept.
  if (*replace)
    std::erase_if(next, [&](const Action &a) { return a.set == loaded.set_name; });
  // Runs after the erase, so the names of replaced actions are free again and loading the same
  // file twice does not by itself add numbers to them.
  const RenameMap renamed = make_names_unique(loaded.actions, next);
  follow_renamed_calls(loaded.actions, renamed);

  json names = json::array();
  std::uint64_t steps = 0;
  for (Action &action : loaded.actions) {
    // The name and the step count are read before the action is moved into the library copy.
    names.push_back(action.name);
    steps = saturating_add(steps, action.steps.size());
    next.push_back(std::move(action));
  }
  json keys = json::array();
  for (auto &[action, key] : loaded.function_keys) {
    if (const auto to = renamed.find(action); to != renamed.end())
      action = to->second;
    keys.push_back({{"action", action}, {"key", key}});
  }
  // The library goes in first, so the shortcuts bound next name actions it already holds.
  replace_library_actions(engine, std::move(next));
  bind_action_function_keys(engine, loaded.function_keys);
  return json{{"set", loaded.set_name},
              {"actions", std::move(names)},
              {"steps", steps},
              {"unsupported", unsupported_json(loaded.unsupported)},
              {"functionKeys", std::move(keys)},
              {"warnings", loaded.warnings}};
}

} // namespace engine::actions_cmds
