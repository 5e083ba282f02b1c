/*
 * Gives the lower-cased extension of a path's last component, split at either slash: "a/B.TXT"
 * gives "txt", ".git" and "a.b/c" nothing.
 */
#include "io/path_extension.hpp"

#include "base/ascii.hpp"

namespace io {

std::string path_extension(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0)
    return {};
  return base::ascii_lowered(name.substr(dot + 1));
}

} // namespace io
