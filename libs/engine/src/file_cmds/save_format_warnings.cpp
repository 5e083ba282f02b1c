/*
 * Passes the document to the OpenRaster save check when the path's extension is "ora"; other paths
 * get no warnings.
 */
#include "engine/save_format_warnings.hpp"

#include "engine/document_files.hpp"

#include "io/openraster_write.hpp"

namespace engine {

std::vector<std::string> save_format_warnings(const doc::Document &document,
                                              std::string_view path) {
  if (file_extension_lower(path) != "ora")
    return {};
  return io::check_openraster_save(document);
}

} // namespace engine
