#include "app/control_save.hpp"

#include "app/editor_app.hpp"

#include "engine/document_files.hpp"

#include <nlohmann/json.hpp>

namespace app {

namespace {

constexpr const char *kPassPath =
    "pass `path`: a save without one writes back only to the document's own PSD, PSB, .velmar "
    "or OpenRaster file, and to OpenRaster only when it holds everything (adjustment layers, "
    "styles and masks don't fit)";

// A save to the document's own file makes it that file's document again; a save elsewhere
// marks it saved without taking a path that names a file beneath the write root.
void finish_save(engine::DocumentEntry &entry, const std::string &path) {
  if (entry.path == path)
    engine::set_document_file(entry, path);
  else
    entry.clean_revision = entry.revision;
}

} // namespace

CommandResult save_for_control(EditorApp &app, std::optional<std::string> path) {
  engine::DocumentEntry *entry = engine::active_entry(app.engine);
  if (!entry)
    return std::unexpected(std::string("no document"));
  if (!path) {
    if (!entry->path || !engine::is_layered_format_path(*entry->state, *entry->path))
      return std::unexpected(std::string(kPassPath));
    path = entry->path;
  }
  if (!app.services.encode_file)
    return std::unexpected(std::string("no exporter configured"));
  auto encoded = app.services.encode_file(*entry->state, *path, {});
  if (!encoded)
    return std::unexpected(encoded.error());
  if (!app.services.automation_write)
    return std::unexpected(std::string("automation write authority is not configured"));
  if (auto failed = app.services.automation_write(*path, encoded->bytes))
    return std::unexpected(*failed);
  finish_save(*entry, *path);
  return nlohmann::json{{"path", *path}, {"warnings", encoded->warnings}};
}

} // namespace app
