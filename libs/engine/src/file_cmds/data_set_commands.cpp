/*
 * Carries out two commands on data sets: importing them from a text file and exporting them as
 * flattened images. Import reads and checks the bytes, then hands the text to the importer. Export
 * plans all file names first, then for each planned set copies the document, applies the set,
 * encodes the result and writes it. A failure stops the export, and files written before it
 * remain.
 */
#include "file_cmds/data_set_commands.hpp"

#include "engine/data_set_naming.hpp"
#include "engine/data_sets.hpp"
#include "engine/file_open.hpp"
#include "file_cmds/flat_save.hpp"
#include "prefs_cmds/export_files.hpp"

#include "base/utf8.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace engine::file_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kImport = "file.import.variableDataSets";
constexpr std::string_view kExport = "file.export.dataSetsAsFiles";

// Null means missing or not a string. The result points into params, so params must outlive it. A
// default iterator belongs to no object, which is why is_object is tested again before the
// comparison.
const std::string *text_param(const json &params, const char *key) {
  const auto it = params.is_object() ? params.find(key) : json::const_iterator();
  return params.is_object() && it != params.end() && it->is_string()
             ? &it->get_ref<const std::string &>()
             : nullptr;
}

} // namespace

EngineResult<json> import_variable_data_sets(Engine &engine, const json &params) {
  const std::string *path = text_param(params, "path");
  if (!path || path->empty())
    return std::unexpected(EngineError::invalid_params(std::string(kImport), "missing \"path\""));
  auto bytes = read_whole_file(*path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  // A view into the bytes, not a copy; bytes has to stay alive until the import returns.
  const std::string_view text(reinterpret_cast<const char *>((*bytes)->data()), (*bytes)->size());
  // Cell text ends up in json strings, and json serialization by default throws on invalid UTF-8.
  if (!base::is_valid_utf8(text))
    return std::unexpected(EngineError::message(fmt::format("{}: not UTF-8 text", *path)));
  return import_data_sets_text(engine, text, params);
}

EngineResult<json> export_data_sets_as_files(Engine &engine, const json &params) {
  const std::string *dir = text_param(params, "dir");
  if (!dir)
    return std::unexpected(EngineError::invalid_params(std::string(kExport), "need `dir`"));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const DocState state = entry->state;
  const doc::Variables variables = state->variables;
  // Planning comes before any writing, so a name clash is reported while the disk is still
  // untouched.
  auto plan = plan_data_set_export(variables.data_sets.json(), state->name, params);
  if (!plan)
    return std::unexpected(std::move(plan.error()));
  const ImageFileReader read_image = document_folder_reader();
  json files = json::array();
  for (const PlannedDataSet &planned : *plan) {
    // A fresh copy per set keeps one set's changes from leaking into the next file.
    doc::Document copy = *state;
    auto applied =
        apply_data_set(copy, variables, variables.data_sets.json()[planned.position], read_image);
    if (!applied)
      return std::unexpected(std::move(applied.error()));
    auto bytes = encode_flat_document(copy, planned.file_name, FlatSaveOptions{});
    if (!bytes)
      return std::unexpected(EngineError::message(
          fmt::format("export `{}`: {}", planned.name, bytes.error().display())));
    // True just until the first file is written. The folder is made after the first set has
    // encoded, so a failure before that leaves no empty folder behind.
    if (files.empty()) {
      std::error_code error;
      std::filesystem::create_directories(*dir, error);
      if (error)
        return std::unexpected(
            EngineError::message(fmt::format("mkdir `{}`: {}", *dir, error.message())));
    }
    const std::string path = fmt::format("{}/{}", *dir, planned.file_name);
    // One file per call, so each file stands on its own and a later failure does not undo it.
    auto written =
        prefs::write_files_atomically({{path, std::string(bytes->begin(), bytes->end())}});
    if (!written)
      return std::unexpected(EngineError::message(std::move(written.error())));
    files.push_back(path);
  }
  const std::size_t count = files.size();
  return json{{"count", count}, {"files", std::move(files)}};
}

} // namespace engine::file_cmds
