#include "engine/file_names.hpp"

namespace engine {

std::string_view file_name_part(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string file_stem(std::string_view path) {
  const std::string_view name = file_name_part(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0)
    return std::string(name);
  return std::string(name.substr(0, dot));
}

} // namespace engine
