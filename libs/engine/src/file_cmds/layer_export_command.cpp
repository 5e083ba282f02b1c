/*
 * Exports the root layers of the active document as separate flat files. Folder, encoder options
 * and document are checked before the first write; then each exported layer is copied into a
 * document of its own, encoded by encode_flat_document and written. The first failure ends the
 * run, and files written before it stay on disk.
 */
#include "file_cmds/layer_export_command.hpp"

#include "engine/file_names.hpp"
#include "file_cmds/batch_inputs.hpp"
#include "file_cmds/flat_save.hpp"
#include "prefs_cmds/export_files.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace engine::file_cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kLayersToFiles = "file.export.layersToFiles";

// Absent, non-text and empty values all give none, which lets the caller move on to another key.
std::optional<std::string> nonempty_text(const json &params, std::string_view key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_string() || it->get_ref<const std::string &>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

// "format" without its leading dots, lower-cased; "png" when it is not text.
std::string export_extension(const json &params) {
  const auto it = params.find("format");
  if (it == params.end() || !it->is_string())
    return "png";
  std::string format = it->get<std::string>();
  // With only dots, or no text, the search gives npos; the cap at the size makes erase clear the
  // string instead of relying on npos. "..PNG" ends as "png".
  format.erase(0, std::min(format.find_first_not_of('.'), format.size()));
  for (char &c : format)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return format;
}

// The document with only this layer (and its children) at the root, shown and unclipped.
doc::Document single_layer_copy(const doc::Document &document, const doc::Layer &layer) {
  doc::Document copy = document;
  copy.layers = {layer};
  // A hidden layer would export as blank, and a clipped one has no layer beneath it here to clip
  // to.
  copy.layers[0].visible = true;
  copy.layers[0].clipped = false;
  return copy;
}

// Missing parent folders are created too, and a folder that already exists is no error. The bytes
// travel as a string because the atomic writer takes its contents that way.
EngineResult<void> write_export(const std::string &folder, const std::string &path,
                                const std::vector<std::uint8_t> &bytes) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return std::unexpected(
        EngineError::message(fmt::format("mkdir `{}`: {}", folder, error.message())));
  auto written = prefs::write_files_atomically({{path, std::string(bytes.begin(), bytes.end())}});
  if (!written)
    return std::unexpected(EngineError::message(std::move(written.error())));
  return {};
}

} // namespace

EngineResult<json> export_layers_to_files(Engine &engine, const json &params) {
  // Parameters that are not an object read as an empty one, so the lookups below need no further
  // check. The reference keeps the temporary alive to the end of the function.
  const json &given = params.is_object() ? params : json::object();
  auto folder = nonempty_text(given, "dir");
  // "dir" wins over "output" when both hold text.
  if (!folder)
    folder = nonempty_text(given, "output");
  if (!folder)
    return std::unexpected(invalid_params_error(std::string(kLayersToFiles), "missing \"output\""));
  const std::string extension = export_extension(given);
  // Only a boolean false brings hidden layers in; a missing or mistyped value leaves them out.
  const auto visible = given.find("visibleOnly");
  const bool visible_only =
      visible == given.end() || !visible->is_boolean() || visible->get<bool>();
  auto options = flat_save_options(given, kLayersToFiles);
  if (!options)
    return std::unexpected(std::move(options.error()));
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const DocState state = entry->state;
  const auto prefix = given.find("prefix");
  // A text prefix is used even when empty, and then sanitizes to "layer". Otherwise a document
  // named "Poster.psd" gives "Poster".
  const std::string stem =
      sanitize_file_name(prefix != given.end() && prefix->is_string() ? prefix->get<std::string>()
                                                                      : file_stem(state->name));
  json files = json::array();
  std::size_t position = 0;
  for (auto layer = state->layers.rbegin(); layer != state->layers.rend(); ++layer) {
    if (visible_only && !layer->visible)
      continue;
    // Hidden layers skipped above use up no number, but adjustments do. From the top, a visible
    // layer, a hidden one, an adjustment and another visible layer give files 0000 and 0002.
    const std::size_t number = position++;
    // An adjustment has no pixels of its own, but keeps its number so the others keep theirs.
    if (std::holds_alternative<doc::AdjustmentContent>(layer->content))
      continue;
    // The number keeps names apart when layers share a name; past 9999 it simply grows wider.
    const std::string name =
        fmt::format("{}_{:04}_{}.{}", stem, number, sanitize_file_name(layer->name), extension);
    auto bytes = encode_flat_document(single_layer_copy(*state, *layer), name, *options);
    if (!bytes)
      return std::unexpected(
          EngineError::message(fmt::format("{}: {}", name, bytes.error().display())));
    const std::string path = join_path(*folder, name);
    if (auto written = write_export(*folder, path, *bytes); !written)
      return std::unexpected(std::move(written.error()));
    files.push_back(path);
  }
  return json{{"files", std::move(files)}};
}

} // namespace engine::file_cmds
