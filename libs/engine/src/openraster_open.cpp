/*
 * Recognises OpenRaster files and reads them into an opened document, turning the reader's errors
 * into the engine's.
 */
#include "openraster_open.hpp"

#include "engine/document_files.hpp"

#include "io/openraster_read.hpp"

namespace engine {

// Either sign is enough: a renamed file is known by its bytes, and a damaged ".ora" still comes
// here.
bool is_openraster_file(std::string_view name, std::span<const std::uint8_t> bytes) {
  return file_extension_lower(name) == "ora" || io::looks_like_openraster(bytes);
}

EngineResult<OpenedDocument> open_openraster(const std::string &name,
                                             std::span<const std::uint8_t> bytes,
                                             const JobControl &control) {
  auto read = io::read_openraster(name, bytes, control.cancelled);
  if (!read) {
    // A cancel is kept apart so that it does not surface as a failure message.
    if (read.error().kind == io::IoError::Kind::Cancelled)
      return std::unexpected(EngineError::cancelled());
    return std::unexpected(EngineError::message(read.error().display()));
  }
  return OpenedDocument{std::move(read->document), std::move(read->notes), false};
}

} // namespace engine
