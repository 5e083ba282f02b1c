/*
 * Turns script text or a JSON value into action steps, checks their command ids and runs them in
 * order. Script text is either JSON or a list with one command per line, and both forms end as the
 * same ActionStep vector. Parsing does not check that a command exists; that is the job of
 * check_step_commands, which needs the engine.
 */
#include "engine/script_steps.hpp"

#include "engine/action_report.hpp"
#include "engine/engine.hpp"
#include "engine/run_command.hpp"

#include "settings/json_text_reader.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kScriptCommand = "file.scripts.browse";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

EngineError script_error(std::string message) {
  return EngineError::invalid_params(std::string(kScriptCommand), std::move(message));
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Any one JSON value, or the reader's message.
std::expected<json, std::string> json_value_of(std::string_view text) {
  auto read = settings::read_json_text(settings::types::any, text);
  if (!read)
    return std::unexpected(read.error().text);
  return std::move(*read);
}

bool is_skipped_line(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with("//");
}

// One "command.id {json}" line: the id ends at the first white space, the rest is its params.
EngineResult<ActionStep> command_line_step(std::string_view line, std::size_t number) {
  std::size_t end = 0;
  while (end < line.size() && !is_ascii_space(line[end]))
    ++end;
  // Skips the one separator after the id, then trims the rest. A line with only an id gets an
  // empty object as its params.
  const std::string_view rest =
      settings::trim_unicode_space(end < line.size() ? line.substr(end + 1) : std::string_view());
  ActionStep step{std::string(line.substr(0, end)), doc::JsonValue(json::object())};
  if (rest.empty())
    return step;
  auto params = json_value_of(rest);
  if (!params)
    return std::unexpected(script_error(fmt::format("line {}: {}", number, params.error())));
  step.params = doc::JsonValue(std::move(*params));
  return step;
}

EngineResult<std::vector<ActionStep>> command_list_steps(std::string_view text) {
  std::vector<ActionStep> steps;
  // Skipped lines are counted too. The last line has no newline: end is npos, substr takes all
  // that is left, and the loop returns after handling it.
  for (std::size_t number = 1;; ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = settings::trim_unicode_space(text.substr(0, end));
    if (!is_skipped_line(line)) {
      auto step = command_line_step(line, number);
      if (!step)
        return std::unexpected(std::move(step.error()));
      steps.push_back(std::move(*step));
    }
    if (end == std::string_view::npos)
      return steps;
    text.remove_prefix(end + 1);
  }
}

} // namespace

EngineResult<std::vector<ActionStep>> parse_steps_value(const json &value, std::string_view id) {
  if (!value.is_array())
    return std::unexpected(EngineError::invalid_params(std::string(id), "steps must be an array"));
  return action_steps_from_json(value, id);
}

EngineResult<std::vector<ActionStep>> parse_script_file(std::string_view text) {
  // Byte order marks must go first: they are not white space, and one left in front would hide the
  // opening brace or bracket from the test below.
  while (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  text = settings::trim_unicode_space(text);
  if (!text.starts_with('{') && !text.starts_with('['))
    return command_list_steps(text);
  auto value = json_value_of(text);
  if (!value)
    return std::unexpected(script_error(fmt::format("script JSON: {}", value.error())));
  return action_steps_from_json(*value, kScriptCommand);
}

// Stops at the first unknown id. An engine without a command table refuses any step, while an
// empty list passes.
EngineResult<void> check_step_commands(const Engine &engine, std::span<const ActionStep> steps,
                                       std::string_view id) {
  for (const ActionStep &step : steps)
    if (!engine.commands || !engine.commands->find(step.id))
      return std::unexpected(EngineError::invalid_params(
          std::string(id), fmt::format("unknown command `{}` in the script", step.id)));
  return {};
}

// Stops at the first failure and keeps its record, so three steps with a failing second give two
// records. A command that could not run has only "error"; one that ran but reports an error in its
// result has both "result" and "error".
json run_script_steps(Engine &engine, std::span<const ActionStep> steps) {
  json records = json::array();
  for (const ActionStep &step : steps) {
    auto result = execute_and_wait(engine, step.id, step.params.json());
    if (!result) {
      records.push_back({{"command", step.id}, {"error", result.error().display()}});
      break;
    }
    // Must be read before the next line moves the result away.
    const auto failure = action_error_report(step.id, *result);
    json record = {{"command", step.id}, {"result", std::move(*result)}};
    if (failure)
      record["error"] = *failure;
    records.push_back(std::move(record));
    if (failure)
      break;
  }
  return records;
}

} // namespace engine
