// "actions.insert": one step put into an action at a position, counting the pending recorded
// steps of the action being recorded, with the step marks after it moving along.

#include "actions_cmds/actions_handlers.hpp"

#include "engine/action_library.hpp"
#include "engine/param_integer.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

namespace engine::actions_cmds {
namespace {

using nlohmann::json;

// Commands actions record although the engine's catalogue does not hold them: the window runs
// them itself.
constexpr std::array<std::string_view, 8> kWindowCommands{
    "file.save",    "file.saveAs",      "file.saveACopy",    "view.zoomIn",
    "view.zoomOut", "view.fitOnScreen", "view.actualPixels", "actions.play"};

// The id is trimmed before the lookup, and the trimmed text is what the step stores. A missing id,
// a value that is not a string and a string of spaces give the same error.
EngineResult<std::string> step_id(const Engine &engine, const json &params) {
  const auto it = params.find("id");
  const std::string_view text =
      it != params.end() && it->is_string()
          ? settings::trim_unicode_space(it->get_ref<const std::string &>())
          : std::string_view();
  if (text.empty())
    return std::unexpected(actions_insert_error("needs `id`, the command the step runs"));
  // The catalogue pointer may be null; then just the window commands are known.
  const bool known =
      (engine.commands && engine.commands->find(text)) ||
      std::find(kWindowCommands.begin(), kWindowCommands.end(), text) != kWindowCommands.end();
  if (!known)
    return std::unexpected(actions_insert_error(fmt::format("unknown command `{}`", text)));
  // The view points into `params`, so the caller gets a string of its own.
  return std::string(text);
}

// Absent or null parameters become an empty object, so an inserted step holds an object in either
// case.
EngineResult<json> step_params(const json &params) {
  const auto it = params.find("params");
  if (it == params.end() || it->is_null())
    return json::object();
  if (!it->is_object())
    return std::unexpected(actions_insert_error("`params` must be an object"));
  return *it;
}

// A Play Action step that names the action it goes into, by its name or its index.
bool plays_itself(const std::string &id, const json &params, const Action &target,
                  std::size_t index) {
  if (id != "actions.play")
    return false;
  const auto it = params.find("action");
  if (it == params.end())
    return false;
  if (it->is_string())
    return it->get_ref<const std::string &>() == target.name;
  // Compares two optionals: a value that is not a non-negative integer gives an empty one, which
  // never equals the index.
  return non_negative_integer(*it) == std::optional<std::uint64_t>(index);
}

// `at` may equal the count, which appends, and that is also the default. With 3 steps, 0 to 3 are
// accepted and 4 is refused.
EngineResult<std::uint64_t> insert_position(const json &params, std::uint64_t count) {
  const auto it = params.find("at");
  if (it == params.end() || it->is_null())
    return count;
  const auto at = non_negative_integer(*it);
  if (!at)
    return std::unexpected(actions_insert_error("`at` must be a non-negative integer"));
  if (*at > count)
    return std::unexpected(
        actions_insert_error(fmt::format("`at` {} is past the last step ({})", *at, count)));
  return *at;
}

// Every mark at or after `at` moves back by one with its step.
void shift_step_marks(Action &action, std::uint64_t at) {
  // Both sets are rebuilt rather than changed in place, so a shifted mark cannot run into one
  // still to be shifted. With `at` 2, {1, 2, 4} becomes {1, 3, 5}.
  for (std::set<std::uint64_t> *marks : {&action.disabled, &action.dialogs}) {
    std::set<std::uint64_t> next;
    for (const std::uint64_t i : *marks)
      next.insert(i >= at ? i + 1 : i);
    *marks = std::move(next);
  }
}

} // namespace

EngineResult<json> insert_action_step(Engine &engine, const json &params) {
  constexpr std::string_view kInsert = "actions.insert";
  if (auto allowed = refuse_during_playback(engine, kInsert); !allowed)
    return std::unexpected(std::move(allowed.error()));
  const auto index = resolve_action_param(library_actions(engine), params, kInsert);
  if (!index)
    return std::unexpected(std::move(index.error()));
  auto id = step_id(engine, params);
  if (!id)
    return std::unexpected(std::move(id.error()));
  auto step = step_params(params);
  if (!step)
    return std::unexpected(std::move(step.error()));
  // Checked before the flush, like the other parameters, so that a refused insert leaves the
  // library and the pending steps alone.
  if (plays_itself(*id, *step, library_actions(engine)[*index], *index))
    return std::unexpected(actions_insert_error("an action cannot play itself"));
  const auto at = insert_position(params, steps_with_pending(engine, *index));
  if (!at)
    return std::unexpected(std::move(at.error()));
  if (auto flushed = flush_if_recorded(engine, *index); !flushed)
    return std::unexpected(std::move(flushed.error()));

  // Copied after the flush, because `at` was checked against a count that includes the pending
  // steps and may lie among them.
  std::vector<Action> next = library_actions(engine);
  Action &action = next[*index];
  // The id is copied, not moved, since the result below still needs it.
  action.steps.insert(action.steps.begin() + static_cast<std::ptrdiff_t>(*at),
                      ActionStep{*id, doc::JsonValue(std::move(*step))});
  // No mark is left at `at`, so the new step starts enabled and without a dialog mark.
  shift_step_marks(action, *at);
  json result{{"action", action.name}, {"id", *id}, {"step", *at}, {"steps", action.steps.size()}};
  replace_library_actions(engine, std::move(next));
  return result;
}

} // namespace engine::actions_cmds
