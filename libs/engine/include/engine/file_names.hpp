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

} // namespace engine
