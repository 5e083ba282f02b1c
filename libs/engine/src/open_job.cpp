// Starting the open-file job and committing its result: the document is added, or held back
// while a colour-profile question waits for its answer.

#include "engine/file_open.hpp"

#include "engine/jobs.hpp"
#include "thread_context.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

// Camera raw files developed with default settings never wait for the profile question.
constexpr std::string_view raw_default_warning = "developed with default settings";

nlohmann::json open_answer(std::string_view key, std::uint64_t value, const std::string &name,
                           const std::vector<std::string> &warnings, nlohmann::json color) {
  return nlohmann::json{
      {key, value}, {"name", name}, {"warnings", warnings}, {"color", std::move(color)}};
}

} // namespace

EngineResult<CommandOutcome> open_file_in_background(Engine &engine, std::string name,
                                                     OpenSource source) {
  const DocumentEntry *active = active_entry(engine);
  OpenJobRecord record{name, engine_hook(engine), active ? active->path : std::nullopt};
  JobStart start{name, fmt::format("Opening {}", name), false};
  const std::uint32_t option = engine.preferences.rasterize_svg_groups_deeper_than;
  JobBody body = [name, source = std::move(source),
                  option](const JobControl &control) -> JobMessage {
    auto opened = open_file_job_body(name, source, option, control);
    if (!opened)
      return std::unexpected(std::move(opened.error()));
    return make_job_output(std::move(*opened));
  };
  JobCommit commit = [record = std::move(record)](Engine &e, JobOutput output) {
    return open_job_commit_step(e, record, std::move(output));
  };

  // Started inside a command that already parked a job, the open is refused and that job and
  // the command's context stay as they are.
  if (engine.pending_job)
    return std::unexpected(EngineError::message(
        fmt::format("`{}` started a second background job in one command", name)));
  const bool outer_scope = engine.job_scope;
  std::optional<std::string> outer_coalesce = engine.coalesce_key;
  const std::optional<std::uint32_t> outer_channel = engine.channel_target;

  engine.job_scope = true;
  EngineResult<nlohmann::json> started =
      start_background_job(engine, std::move(start), std::move(body), std::move(commit));
  // Opening is not a document change: the new document arrives with its own history.
  auto job =
      take_over_job(engine, started ? std::nullopt : std::optional<EngineError>(started.error()),
                    "file.open", nlohmann::json{{"name", name}}, false);
  engine.job_scope = outer_scope;
  engine.coalesce_key = std::move(outer_coalesce);
  engine.channel_target = outer_channel;
  if (!job)
    return std::unexpected(std::move(job.error()));
  if (!*job)
    return CommandOutcome{doc::JsonValue(std::move(*started)), std::nullopt};
  return CommandOutcome{doc::JsonValue(), **job};
}

EngineResult<nlohmann::json> commit_opened_document(Engine &engine, const std::string &name,
                                                    OpenedDocument opened) {
  doc::Document &document = opened.document;
  apply_exr_profile_rule(engine.preferences.exr_aces_cg, name, document);
  const bool raw_default = std::find(opened.warnings.begin(), opened.warnings.end(),
                                     raw_default_warning) != opened.warnings.end();

  std::optional<nlohmann::json> question =
      apply_open_profile_policy(engine.color_settings, document);
  if (question && !raw_default) {
    const std::uint64_t held = ++engine.next_held_id;
    engine.held_documents.push_back(
        {std::make_shared<const doc::Document>(std::move(document)), held, opened.marker});
    return open_answer("held", held, name, opened.warnings, std::move(*question));
  }

  nlohmann::json color = opened_document_color_handling(engine.color_settings, document,
                                                        engine.preferences.ignore_exif_profile_tag);
  const std::size_t index = add_document(engine, std::move(document));
  engine.documents[index].marker = opened.marker;
  return open_answer("document", index, name, opened.warnings, std::move(color));
}

} // namespace engine
