#pragma once
// The extension of a file's path as the open side reads it: the text after the last '.' of the
// last component ('/' and '\' both separate components), ASCII letters lower-cased; a name
// without a dot, or whose only dot is its first character, has none (an empty text).

#include <string>
#include <string_view>

namespace io {

[[nodiscard]] std::string path_extension(std::string_view path);

} // namespace io
