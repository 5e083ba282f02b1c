/*
 * Runs a list of steps one after another on one headless session and gathers one entry per
 * attempted step. The request is checked first, so a malformed one fails before anything runs;
 * after that, each step's outcome becomes an {"ok", ...} entry. An entry is charged to the byte
 * budget only after its step has run, so the budget bounds the size of the answer and not the work
 * done.
 */
#include "mcp/batch.hpp"

#include "automation/dispatch.hpp"
#include "automation/headless_execute.hpp"
#include "automation/limits.hpp"
#include "automation/mcp_allow_list.hpp"
#include "automation/reply_encoding.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace automation {
namespace {

using Json = nlohmann::json;

Json step_failure(std::string text) { return Json{{"error", std::move(text)}, {"ok", false}}; }

AutomationResult<Json> run_step(HeadlessSession &session, const Json &step, std::size_t number,
                                const AllowCheck &allows) {
  const Json params = step.is_object() ? step.value("params", Json::object()) : Json::object();
  if (step.is_object() && step.contains("command") && step["command"].is_string()) {
    const auto id = step["command"].get<std::string>();
    // An empty `allows` means no check is made, so its presence is tested before it is called.
    if (allows && !allows(id))
      return std::unexpected(AutomationError::message(not_allowed_text(id)));
    const auto wait = step.find("wait");
    // Only an explicit boolean false turns waiting off; a missing or non-boolean "wait" counts as
    // true.
    const bool waits = wait == step.end() || !wait->is_boolean() || wait->get<bool>();
    // step.value falls back only when the key is missing, so a "params" given as null arrives here
    // as null and is replaced by an empty object.
    return headless_execute(session, id, params.is_null() ? Json::object() : params, waits);
  }
  if (step.is_object() && step.contains("method") && step["method"].is_string()) {
    const auto method = step["method"].get<std::string>();
    if (method == "batch")
      return std::unexpected(AutomationError::message("nested batch"));
    return dispatch(session, method, params);
  }
  // `number` is the zero-based index from collect_steps, so the first step is reported as step 0.
  return std::unexpected(
      AutomationError::message(fmt::format("step {} needs `command` or `method`", number)));
}

} // namespace

AutomationResult<void> charge_budget(ResponseBudget &budget, const Json &entry) {
  // One byte is kept for the separator, and zero is handled apart so the unsigned subtraction
  // cannot wrap. With 100 bytes available the limit is 99; a 40-byte entry holding 6 quotation
  // marks costs 46 when escaped, plus 1, and leaves 53.
  const std::uint64_t limit = budget.available == 0 ? 0 : budget.available - 1;
  auto text = encode_limited(entry, static_cast<std::size_t>(limit));
  if (!text)
    return std::unexpected(std::move(text.error()));
  std::uint64_t length = text->size();
  if (budget.escaped)
    length += static_cast<std::uint64_t>(
        std::count_if(text->begin(), text->end(), [](char c) { return c == '"' || c == '\\'; }));
  if (length > limit)
    return std::unexpected(
        AutomationError::message(fmt::format("response exceeds {} bytes once escaped", limit)));
  budget.available = budget.available > length + 1 ? budget.available - length - 1 : 0;
  return {};
}

AutomationResult<Json> batch(HeadlessSession &session, const Json &params, std::size_t budget,
                             bool escaped, const AllowCheck &allows) {
  const auto steps = params.is_object() ? params.find("steps") : params.end();
  if (!params.is_object() || steps == params.end() || !steps->is_array())
    return std::unexpected(AutomationError::message("batch needs `steps`"));
  if (steps->size() > MAX_BATCH_STEPS)
    return std::unexpected(AutomationError::message(
        fmt::format("batch contains {} steps; maximum is {}", steps->size(), MAX_BATCH_STEPS)));
  const auto stop = params.find("stopOnError");
  const bool stop_on_error = stop == params.end() || !stop->is_boolean() || stop->get<bool>();
  return collect_steps(steps->size(), ResponseBudget{budget, escaped}, stop_on_error,
                       [&](std::size_t i) {
                         auto outcome = run_step(session, (*steps)[i], i, allows);
                         return outcome ? Json{{"ok", true}, {"result", std::move(*outcome)}}
                                        : step_failure(outcome.error().display());
                       });
}

Json collect_steps(std::size_t count, ResponseBudget budget, bool stop_on_error,
                   const std::function<Json(std::size_t)> &run) {
  Json results = Json::array();
  std::size_t failed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Json result = run(i);
    // The step has already run, so its result is dropped for a failure entry, which is not itself
    // charged. This ends the loop whatever stop_on_error says.
    if (auto charged = charge_budget(budget, result); !charged) {
      results.push_back(step_failure(
          fmt::format("batch response budget exceeded; current step may have completed: {}",
                      charged.error().display())));
      ++failed;
      break;
    }
    const bool ok = result["ok"].get<bool>();
    results.push_back(std::move(result));
    if (ok)
      continue;
    ++failed;
    if (stop_on_error)
      break;
  }
  // Failed entries are in `results` too: if the third of five steps fails and stops the run, there
  // are 3 entries, 1 failed and 2 completed. The braces evaluate left to right, so the size is
  // read before the move.
  return Json{
      {"completed", results.size() - failed}, {"failed", failed}, {"results", std::move(results)}};
}

} // namespace automation
