#pragma once
// What saving a document to a path would lose, asked before the save: for an OpenRaster path
// (extension "ora", in any letter case) the OpenRaster writer's warnings for this document,
// else nothing. An empty list for an OpenRaster path means the file keeps the whole document.

#include "doc/document.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

[[nodiscard]] std::vector<std::string> save_format_warnings(const doc::Document &document,
                                                            std::string_view path);

} // namespace engine
