#pragma once
// File-name pieces the file commands share.

#include <string>
#include <string_view>

namespace engine {

// The name without its folder ('/' or '\' separators) and without the text from its last '.',
// unless that '.' is the name's first character.
std::string file_stem(std::string_view path);

// The text after the last '/' or '\', or the whole text when it has neither.
std::string_view file_name_part(std::string_view path) noexcept;

// A part of a file name made from any text (a layer's name): letters and digits of any script,
// the space, '-', '.' and '_' stay and every other character becomes '_'; then spaces are
// trimmed from both ends and every leading and trailing '.' goes, so the part never hides the
// file or names a folder; an empty result is "layer".
std::string sanitize_file_name(std::string_view text);

} // namespace engine
