/*
 * Keeps the action list as an immutable shared vector that is replaced whole on each change, and
 * supplies the lookups, index shifts and recording flush that editing commands build on. While
 * recording, steps are not stored as commands run: a mark points into the command log, and
 * recordable records from the mark onward are pending steps. flush_recorded_steps turns them into
 * stored steps, so an index that counts pending steps fits the stored list only after a flush.
 */
#include "engine/action_library.hpp"

#include "catalogue_facts.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

namespace engine {
namespace {

using nlohmann::json;

// Flush errors carry this id whichever command caused the flush.
constexpr std::string_view kStop = "actions.stop";

// Stops at the maximum instead of wrapping, so a count or revision never drops back to a small
// value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Rounds and clamps to the signed 64-bit range: 2.5 gives 3 and -2.5 gives -3. The value must not
// be NaN, which would pass both comparisons and reach the cast; rounded_index lets only finite
// values in.
std::int64_t rounded_clamped(double value) noexcept {
  const double rounded = std::round(value); // halves away from zero
  // As a double this literal is 2^63, one more than the type can hold, so the test has to be >=.
  // Casting a value outside the range would be undefined.
  if (rounded >= 9223372036854775807.0)
    return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

EngineError invalid(std::string_view id, std::string message) {
  return EngineError::invalid_params(std::string(id), std::move(message));
}

} // namespace

// The reference points into the shared vector, which replace_library_actions may free; do not use
// it after a replacement. Without a list it refers to one shared empty vector.
const std::vector<Action> &library_actions(const Engine &engine) noexcept {
  static const std::vector<Action> none;
  return engine.actions ? *engine.actions : none;
}

// Holders of the old pointer keep the old list unchanged. The new revision is what
// save_actions_library compares to decide whether the file must be written, so a change that
// bypassed this function would not be saved.
void replace_library_actions(Engine &engine, std::vector<Action> actions) {
  engine.actions = std::make_shared<const std::vector<Action>>(std::move(actions));
  engine.action_play.revision = saturating_add(engine.action_play.revision, 1);
}

// Floats round, so 1.6 gives 2 and -0.4 gives 0. Unsigned values above the signed maximum clamp to
// it. Values that are not numbers, or not finite, give nothing.
std::optional<std::int64_t> rounded_index(const json &value) noexcept {
  // is_number_integer also holds for unsigned values, so they are excluded here and range-checked
  // below.
  if (value.is_number_integer() && !value.is_number_unsigned())
    return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(unsigned_value);
    return rounded_clamped(static_cast<double>(unsigned_value));
  }
  if (value.is_number_float() && std::isfinite(value.get<double>()))
    return rounded_clamped(value.get<double>());
  return std::nullopt;
}

// A string is a name even when it looks like a number: "3" is never index 3. Names match exactly,
// and the first match wins if two actions share one.
EngineResult<std::size_t> resolve_action_param(const std::vector<Action> &actions,
                                               const json &params, std::string_view id) {
  const auto it = params.is_object() ? params.find("action") : params.end();
  if (!params.is_object() || it == params.end())
    return std::unexpected(invalid(id, "needs \"action\" (a name or an index)"));
  if (it->is_string()) {
    const auto &name = it->get_ref<const std::string &>();
    if (name.empty())
      return std::unexpected(invalid(id, "action name is empty"));
    for (std::size_t i = 0; i < actions.size(); ++i)
      if (actions[i].name == name)
        return i;
    return std::unexpected(invalid(id, fmt::format("no action named `{}`", name)));
  }
  const std::optional<std::int64_t> index = rounded_index(*it);
  if (!index)
    return std::unexpected(invalid(id, "\"action\" must be a name or an index"));
  if (*index < 0)
    return std::unexpected(invalid(id, "action index is negative"));
  if (static_cast<std::uint64_t>(*index) >= actions.size())
    return std::unexpected(invalid(id, fmt::format("no action at index {}", *index)));
  return static_cast<std::size_t>(*index);
}

// Absent, null and whitespace-only values all mean no action. Trimming serves only that test: a
// name that is returned keeps its surrounding spaces.
EngineResult<std::optional<std::string>>
optional_action_name_param(const json &params, std::string_view key, std::string_view id) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  if (!params.is_object() || it == params.end() || it->is_null())
    return std::nullopt;
  if (!it->is_string())
    return std::unexpected(invalid(id, fmt::format("`{}` must be an action name or null", key)));
  const auto &name = it->get_ref<const std::string &>();
  if (settings::trim_unicode_space(name).empty())
    return std::nullopt;
  return name;
}

EngineError actions_insert_error(std::string message) {
  return invalid("actions.insert", std::move(message));
}

// Depth stays above zero through nested calls as well, so a step that edits actions is refused at
// every level.
EngineResult<void> refuse_during_playback(const Engine &engine, std::string_view id) {
  if (engine.action_play.depth != 0)
    return std::unexpected(invalid(id, "cannot edit actions during playback"));
  return {};
}

// An id without a spec, or an engine without a command table, counts as not changing the document;
// the overload taking the id and that flag then decides.
bool is_recordable_command(const Engine &engine, std::string_view id) {
  const CommandSpec *spec = engine.commands ? engine.commands->find(id) : nullptr;
  return is_recordable_command(id, spec && spec->changes_document);
}

// The index must be valid. The scan uses the same mark and filter as flush_recorded_steps, so the
// result equals the stored count after a flush: 3 stored steps and 4 later log records, 2 of them
// recordable, give 5. The two loops must stay in step.
std::uint64_t steps_with_pending(const Engine &engine, std::size_t index) {
  std::uint64_t count = library_actions(engine)[index].steps.size();
  if (!engine.recording || engine.recording->action != index)
    return count;
  const std::vector<CommandLogRecord> &log = engine.command_log;
  for (std::size_t i = engine.recording->mark; i < log.size(); ++i)
    if (is_recordable_command(engine, log[i].id))
      count = saturating_add(count, 1);
  return count;
}

// Marks are step indices, so those after the removed step move down by one: removing step 2 turns
// {1, 2, 4} into {1, 3}.
void remove_step_marks(Action &action, std::uint64_t removed) {
  for (std::set<std::uint64_t> *marks : {&action.disabled, &action.dialogs}) {
    std::set<std::uint64_t> next;
    for (const std::uint64_t i : *marks)
      if (i != removed)
        next.insert(i > removed ? i - 1 : i);
    *marks = std::move(next);
  }
}

// Keeps marks on their steps when a step moves; `to` is its final index. Moving step 1 to 3 turns
// {1, 3} into {2, 3}: the moved step's mark lands on 3, and the old step 3 slides to 2. The step
// itself is not moved here.
void move_step_marks(Action &action, std::uint64_t from, std::uint64_t to) {
  const auto moved = [&](std::uint64_t i) {
    if (i == from)
      return to;
    if (from < i && i <= to)
      return i - 1;
    if (to <= i && i < from)
      return i + 1;
    return i;
  };
  for (std::set<std::uint64_t> *marks : {&action.disabled, &action.dialogs}) {
    std::set<std::uint64_t> next;
    for (const std::uint64_t i : *marks)
      next.insert(moved(i));
    *marks = std::move(next);
  }
}

EngineResult<void> flush_recorded_steps(Engine &engine) {
  if (!engine.recording)
    return {};
  ActionRecording &recording = *engine.recording;
  const std::vector<Action> &actions = library_actions(engine);
  // Checked before the mark moves, so a failed flush leaves the pending records in place.
  if (recording.action >= actions.size())
    return std::unexpected(invalid(kStop, "the action being recorded no longer exists"));
  const std::vector<CommandLogRecord> &log = engine.command_log;
  std::vector<ActionStep> pending;
  for (std::size_t i = recording.mark; i < log.size(); ++i)
    if (is_recordable_command(engine, log[i].id))
      pending.push_back({log[i].id, log[i].params});
  // The mark passes skipped records too, so no record is read twice. Recording itself stays on.
  recording.mark = log.size();
  // Returning before the replacement keeps the revision, so a flush that adds nothing causes no
  // save.
  if (pending.empty())
    return {};
  // The current list is const and may be shared, so the steps are appended to a copy.
  std::vector<Action> next = actions;
  auto &steps = next[recording.action].steps;
  steps.insert(steps.end(), std::make_move_iterator(pending.begin()),
               std::make_move_iterator(pending.end()));
  replace_library_actions(engine, std::move(next));
  return {};
}

// Pending steps belong to the recorded action alone; for other indices there is nothing to flush.
EngineResult<void> flush_if_recorded(Engine &engine, std::size_t index) {
  if (engine.recording && engine.recording->action == index)
    return flush_recorded_steps(engine);
  return {};
}

} // namespace engine
