#include "automation/headless_data_sets.hpp"

#include "automation/automation_roots.hpp"
#include "automation/data_set_naming.hpp"
#include "automation/document_choice.hpp"
#include "automation/headless_execute.hpp"
#include "base/utf8.hpp"
#include "engine/jobs.hpp"
#include "mcp/export_directory.hpp"
#include "unbuilt_engine_step.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kExportCommand = "file.export.dataSetsAsFiles";
constexpr std::string_view kImportCommand = "file.import.variableDataSets";

AutomationError invalid(std::string text) {
  return AutomationError::from_engine(
      engine::EngineError::invalid_params(std::string(kExportCommand), std::move(text)));
}

std::string text_param(const Json &params, const char *key, std::string_view fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

std::string set_name(const Json &set) {
  const auto it = set.is_object() ? set.find("name") : set.end();
  return it != set.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Positions of the chosen sets, in the document's order, each once.
std::vector<std::size_t> chosen_sets(const Json &data_sets, const Json &params) {
  const auto wanted = params.find("dataSets");
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < data_sets.size(); ++i) {
    bool take = wanted == params.end() || !wanted->is_array();
    if (!take)
      for (const Json &name : *wanted)
        take = take || (name.is_string() && name.get<std::string>() == set_name(data_sets[i]));
    if (take)
      chosen.push_back(i);
  }
  return chosen;
}

// Valid UTF-8 throughout, else the offset of the first malformed sequence.
std::optional<std::size_t> first_malformed(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = base::utf8_sequence_length(text.substr(at));
    if (length == 0)
      return at;
    at += length;
  }
  return std::nullopt;
}

} // namespace

AutomationResult<std::vector<PlannedDataSet>>
plan_data_set_export(const Json &data_sets, std::string_view document_name, const Json &params) {
  const Json options = params.is_object() ? params : Json::object();
  const Json sets = data_sets.is_array() ? data_sets : Json::array();
  const std::vector<std::size_t> chosen = chosen_sets(sets, options);
  if (chosen.empty())
    return std::unexpected(invalid("no data sets to export"));
  const std::string format = text_param(options, "format", "png");
  const std::string naming = text_param(options, "naming", "{name}");
  std::vector<PlannedDataSet> plan;
  std::map<std::string, std::string> first_by_key; // collision key -> set name
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::string name = set_name(sets[chosen[i]]);
    std::string file = data_set_file_name(naming, name, i + 1, document_name, format);
    const auto [earlier, fresh] = first_by_key.emplace(collision_key(file), name);
    if (!fresh)
      return std::unexpected(invalid(
          fmt::format("data sets `{}` and `{}` resolve to the same output `{}`; include {{index}} "
                      "in `naming` to use distinct filenames",
                      earlier->second, name, file)));
    plan.push_back({chosen[i], name, std::move(file)});
  }
  return plan;
}

AutomationResult<Json> headless_export_data_sets(HeadlessSession &session,
                                                 std::optional<std::uint64_t> index,
                                                 const std::string &dir, const Json &params) {
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  if (session.access.kind == FileAccess::Kind::Unrestricted) {
    Json command = params.is_object() ? params : Json::object();
    command["dir"] = dir;
    return headless_execute(session, kExportCommand, command, true);
  }
  (void)engine::wait_for_jobs(session.engine);
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  auto opened = open_export_dir(session.access, dir);
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  const ExportOutcome outcome = [&]() -> ExportOutcome {
    const auto active = session.engine.active_document;
    if (!active)
      return std::unexpected(AutomationError::from_engine(engine::EngineError::no_document()));
    const doc::Document &document = *session.engine.documents[*active].state;
    auto plan = plan_data_set_export(document.variables.data_sets.json(), document.name, params);
    if (!plan)
      return std::unexpected(std::move(plan.error()));
    // Applying a data set to a copy of the document (visibility, text and pixel replacement) is
    // the engine's, and not built yet: the export ends before its first file is written.
    return std::unexpected(unbuilt_engine_step(std::string(kExportCommand)));
  }();
  return finish_export(dir, outcome, *opened);
}

AutomationResult<Json> headless_import_data_sets(HeadlessSession &session,
                                                 std::optional<std::uint64_t> index,
                                                 const std::string &path, const Json &params) {
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kReadNotGranted)));
  if (session.access.kind == FileAccess::Kind::Unrestricted) {
    Json command = params.is_object() ? params : Json::object();
    command["path"] = path;
    return headless_execute(session, kImportCommand, command, true);
  }
  auto bytes = read_bounded(*session.access.roots, path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  const std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
  if (const auto bad = first_malformed(text))
    return std::unexpected(AutomationError::message(
        fmt::format("automation read `{}` is not valid UTF-8: invalid utf-8 sequence from index {}",
                    path, *bad)));
  (void)engine::wait_for_jobs(session.engine);
  // Importing the rows as data sets (the CSV reader and the variables it fills) is the
  // engine's, and not built yet.
  return std::unexpected(unbuilt_engine_step(std::string(kImportCommand)));
}

} // namespace automation
