/*
 * Derives file names from paths and free text. file_stem relies on file_name_part, so a dot in a
 * folder name is not taken for an extension, and sanitize_file_name works on text of its own,
 * knowing nothing of paths.
 */
#include "engine/file_names.hpp"

#include "file_cmds/unicode_chars.hpp"

namespace engine {

std::string_view file_name_part(std::string_view path) noexcept {
  // Both slash kinds separate on every platform; a path ending in one gives an empty name.
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string file_stem(std::string_view path) {
  const std::string_view name = file_name_part(path);
  const std::size_t dot = name.find_last_of('.');
  // A leading dot starts a name, not an extension: ".profile" stays whole, while "a.tar.gz" gives
  // "a.tar".
  if (dot == std::string_view::npos || dot == 0)
    return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string sanitize_file_name(std::string_view text) {
  std::string kept;
  file_cmds::for_each_character(text, [&](char32_t code, std::string_view bytes) {
    const bool plain = code == ' ' || code == '-' || code == '.' || code == '_';
    if (plain || file_cmds::is_unicode_alnum(code))
      kept += bytes;
    else
      kept += '_';
  });
  // A view into `kept`, so `kept` must not change from here on.
  std::string_view name = kept;
  const auto trim = [&name](std::string_view characters) {
    const std::size_t first = name.find_first_not_of(characters);
    // Text made up of nothing but trimmed characters has no first kept one; without this exit
    // substr would throw on npos.
    if (first == std::string_view::npos) {
      name = {};
      return;
    }
    name = name.substr(first, name.find_last_not_of(characters) - first + 1);
  };
  // Spaces go before dots, so that " .a. " first becomes ".a." and then "a".
  trim(" ");
  trim(".");
  return name.empty() ? std::string("layer") : std::string(name);
}

} // namespace engine
