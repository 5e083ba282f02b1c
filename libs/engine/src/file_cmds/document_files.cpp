/*
 * Answers questions about a document's file: the name for one opened from a template, whether a
 * format keeps layers, and what changes once it has a path. Formats are compared as lower-case
 * extensions without a dot, and the path version derives that form itself. Assigning a file also
 * marks the entry's current revision as clean.
 */
#include "engine/document_files.hpp"

#include "engine/engine.hpp"
#include "engine/file_names.hpp"
#include "io/openraster_write.hpp"
#include "io/path_extension.hpp"

#include "doc/document.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>

namespace engine {
namespace {

bool name_is_open(const Engine &engine, std::string_view name) {
  return std::any_of(engine.documents.begin(), engine.documents.end(),
                     [name](const DocumentEntry &entry) { return entry.state->name == name; });
}

} // namespace

std::string file_extension_lower(std::string_view path) { return io::path_extension(path); }

// Gives no name for other extensions. With Untitled-1 and Untitled-3 open, the result is
// Untitled-2.
std::optional<std::string> template_document_name(const Engine &engine, std::string_view path) {
  if (file_extension_lower(path) != "psdt")
    return std::nullopt;
  // Past as many numbers as there are documents one is always free.
  for (std::size_t number = 1;; ++number) {
    std::string name = fmt::format("Untitled-{}", number);
    if (!name_is_open(engine, name))
      return name;
  }
}

bool is_layered_format(std::string_view format) noexcept {
  constexpr std::array<std::string_view, 3> layered = {"velmar", "psd", "psb"};
  return std::find(layered.begin(), layered.end(), format) != layered.end();
}

bool is_layered_format(const doc::Document &document, std::string_view format) {
  // This format counts as layered just for documents where the save check reports nothing; the
  // other formats do not depend on the content.
  if (format == "ora")
    return io::check_openraster_save(document).empty();
  return is_layered_format(format);
}

bool is_layered_format_path(const doc::Document &document, std::string_view path) {
  return is_layered_format(document, file_extension_lower(path));
}

void set_document_file(DocumentEntry &entry, std::string_view path) {
  const std::string_view name = file_name_part(path);
  if (name != entry.state->name) {
    // The state is shared, so the rename is made on a copy and other holders keep the old name.
    auto renamed = std::make_shared<doc::Document>(*entry.state);
    renamed->name = std::string(name);
    entry.state = std::move(renamed);
    ++entry.revision;
  }
  entry.path = std::string(path);
  // Must follow the increment above, otherwise the rename itself would leave the document counted
  // as changed.
  entry.clean_revision = entry.revision;
}

} // namespace engine
