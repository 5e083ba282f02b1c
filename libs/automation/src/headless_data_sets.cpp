/*
 * Exports the data sets of a document as files and imports data sets from a file, within the
 * session's file access. Both operations choose the document first. An unrestricted session then
 * hands the work to an engine command. Otherwise the files are read or written here through the
 * granted roots, and the engine is given bytes, text or a reader callback instead of free access
 * to paths.
 */
#include "automation/headless_data_sets.hpp"

#include "automation/automation_roots.hpp"
#include "automation/data_set_naming.hpp"
#include "automation/document_choice.hpp"
#include "automation/headless_execute.hpp"
#include "base/utf8.hpp"
#include "document_encode.hpp"
#include "engine/data_sets.hpp"
#include "engine/jobs.hpp"
#include "mcp/export_directory.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kExportCommand = "file.export.dataSetsAsFiles";
constexpr std::string_view kImportCommand = "file.import.variableDataSets";

// A pixels value of a data set reads its image beneath the read root only, as every other
// file a control client names.
engine::ImageFileReader rooted_image_reader(const FileAccess &access) {
  // The lambda captures the roots by value, not the FileAccess reference. Its errors are rewrapped
  // as text because the engine expects its own error type.
  return [roots = access.roots](const std::string &path) -> engine::EngineResult<doc::SharedBytes> {
    // Reading needs its own grant: a session that may write the export can still lack a read root,
    // and then a pixels value is refused.
    if (!roots || !roots->read)
      return std::unexpected(engine::EngineError::message(std::string(kReadNotGranted)));
    auto bytes = read_bounded(*roots, path);
    if (!bytes)
      return std::unexpected(engine::EngineError::message(bytes.error().display()));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  };
}

// Valid UTF-8 throughout, else the offset of the first malformed sequence.
std::optional<std::size_t> first_malformed(std::string_view text) {
  // Steps from sequence to sequence, so the result is a byte offset: "ab" followed by a stray 0xFF
  // gives 2. Empty text is valid.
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
  // The engine does the planning; this wrapper only converts its error type.
  auto plan = engine::plan_data_set_export(data_sets, document_name, params);
  if (!plan)
    return std::unexpected(AutomationError::from_engine(std::move(plan.error())));
  return std::move(*plan);
}

AutomationResult<Json> headless_export_data_sets(HeadlessSession &session,
                                                 std::optional<std::uint64_t> index,
                                                 const std::string &dir, const Json &params) {
  // Comes before the split because both routes below work on the engine's active document.
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  if (session.access.kind == FileAccess::Kind::Unrestricted) {
    Json command = params.is_object() ? params : Json::object();
    // Set after the copy, so the argument wins over a `dir` inside params.
    command["dir"] = dir;
    return headless_execute(session, kExportCommand, command, true);
  }
  (void)engine::wait_for_jobs(session.engine);
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  // The folder is opened before anything is planned or encoded, so a refused or missing folder
  // costs no rendering work.
  auto opened = open_export_dir(session.access, dir);
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  // Running the export in a lambda makes its early returns yield an outcome instead of leaving the
  // function, so finish_export is reached on failure too, with the folder still open.
  const ExportOutcome outcome = [&]() -> ExportOutcome {
    const auto active = session.engine.active_document;
    if (!active)
      return std::unexpected(AutomationError::from_engine(engine::EngineError::no_document()));
    const doc::Document &document = *session.engine.documents[*active].state;
    const doc::Variables variables = document.variables;
    auto plan = plan_data_set_export(variables.data_sets.json(), document.name, params);
    if (!plan)
      return std::unexpected(std::move(plan.error()));
    // A format that is missing or not a string means PNG; any other text is judged by
    // encode_document.
    const std::string format =
        params.is_object() && params.contains("format") && params["format"].is_string()
            ? params["format"].get<std::string>()
            : std::string("png");
    const engine::ImageFileReader read_image = rooted_image_reader(session.access);
    std::vector<std::string> written;
    for (const PlannedDataSet &planned : *plan) {
      // Each set starts from a fresh copy, so values applied for one set cannot carry over into
      // the next.
      doc::Document copy = document;
      if (auto applied = engine::apply_data_set(
              copy, variables, variables.data_sets.json()[planned.position], read_image);
          !applied)
        return std::unexpected(AutomationError::from_engine(std::move(applied.error())));
      // The planned name is passed along with the format so that a bundle can be named after its
      // file.
      auto encoded = encode_document(copy, format, planned.file_name, {});
      if (!encoded)
        return std::unexpected(AutomationError::from_engine(engine::EngineError::message(
            fmt::format("export `{}`: {}", planned.name, encoded.error().display()))));
      // Each file is stored before the next set is rendered, so only one encoded result is held at
      // a time.
      if (auto stored = write_export(*opened, planned.file_name, encoded->bytes); !stored)
        return std::unexpected(
            AutomationError::from_engine(engine::EngineError::message(stored.error().display())));
      // Added after the write has succeeded, so the list names stored files only.
      written.push_back(planned.file_name);
    }
    return written;
  }();
  return finish_export(dir, outcome, *opened);
}

AutomationResult<Json> headless_import_data_sets(HeadlessSession &session,
                                                 std::optional<std::uint64_t> index,
                                                 const std::string &path, const Json &params) {
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  // Refused before any use of the roots, which the bounded read further down relies on.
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
  // A view into bytes, which must stay alive and unchanged until the import has finished.
  const std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
  // Checked before the engine sees the text, so the error can name the path and the offset of the
  // first bad byte. The wait for jobs follows only once the file has passed.
  if (const auto bad = first_malformed(text))
    return std::unexpected(AutomationError::message(
        fmt::format("automation read `{}` is not valid UTF-8: {}", path,
                    fmt::format("invalid utf-8 sequence from index {}", *bad))));
  (void)engine::wait_for_jobs(session.engine);
  auto imported = engine::import_data_sets_text(session.engine, text, params);
  if (!imported)
    return std::unexpected(AutomationError::from_engine(std::move(imported.error())));
  return std::move(*imported);
}

} // namespace automation
