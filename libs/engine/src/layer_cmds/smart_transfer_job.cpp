// The smart-filter transfer's run, its job and the job's finishing step.

#include "layer_cmds/smart_transfer_job.hpp"

#include "engine/commit.hpp"
#include "engine/doc_path.hpp"
#include "engine/jobs.hpp"

#include "compose/render_driver.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace engine {

// Reports the layer ids from the record, which were fixed when the transfer started.
EngineResult<nlohmann::json> commit_smart_filter_transfer(const SmartTransferJobRecord &record,
                                                          Engine &engine, doc::Document document) {
  if (!active_entry(engine))
    return std::unexpected(EngineError::no_document());
  commit_document_state(engine, std::move(document), record.step_name);
  nlohmann::json result = nlohmann::json::object();
  result["from"] = record.source;
  result["to"] = record.target;
  return result;
}

EngineResult<nlohmann::json> finish_smart_filter_transfer_job(SmartTransferJobRecord record,
                                                              Engine &engine, JobOutput answer) {
  // Without a colour context of its own the job leaves the thread's one in force.
  std::optional<color::ThreadCmykScope> colour;
  // Held in an optional so that the scope exists only when there is a context to apply. Both this
  // scope and the path scope end on every return, after the commit has run.
  if (record.color_context)
    colour.emplace(record.color_context);
  // The view points into the record, which is a by-value parameter and so outlives the scope.
  const DocPathScope path_scope = doc_path_scope_enter(
      record.path ? std::optional<std::string_view>(*record.path) : std::nullopt);
  doc::Document *state = job_output_as<doc::Document>(answer);
  if (!state) {
    answer = {};
    return std::unexpected(job_output_mismatch());
  }
  // The state pointer leads into the answer, so the document has to be moved out before the answer
  // is emptied.
  doc::Document document = std::move(*state);
  answer = {};
  return commit_smart_filter_transfer(record, engine, std::move(document));
}

// Splits the work in two: the body computes a changed document without touching the engine, and
// the commit step applies it.
EngineResult<nlohmann::json> start_smart_filter_transfer(Engine &engine, std::string step_name,
                                                         SmartFilterTransfer transfer) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  SmartTransferJobRecord record{std::move(step_name), transfer.source, transfer.target, entry->path,
                                compose::document_color_context(*entry->state)};
  // The body captures the state, not the entry, so it works from the document as it was at the
  // start.
  DocState base = entry->state;
  JobBody body = [base, transfer = std::move(transfer)](const JobControl &control) -> JobMessage {
    doc::Document document = *base;
    if (auto done = transfer_smart_filters(transfer, document); !done)
      return std::unexpected(std::move(done.error()));
    // Tested after the transfer, so a cancelled run hands no document to the commit step.
    if (control.cancelled())
      return std::unexpected(EngineError::cancelled());
    return make_job_output(std::move(document));
  };
  JobCommit commit = [record](Engine &e, JobOutput output) {
    return finish_smart_filter_transfer_job(record, e, std::move(output));
  };
  // Read from the record because the step name parameter has already been moved from.
  const std::string label = record.step_name;
  return start_background_job(engine, {label, label, true}, std::move(body), std::move(commit));
}

} // namespace engine
