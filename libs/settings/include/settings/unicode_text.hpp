#pragma once
// The pieces of Unicode the settings texts need: trimming white space, counting code points and
// changing case (base/utf8.hpp checks UTF-8).

#include <string>
#include <string_view>

namespace settings {

// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);
// The number of code points in `text` (malformed bytes count one each).
std::size_t code_point_count(std::string_view text);
// `text` in Unicode upper case ("ß" gives "SS").
std::string unicode_upper(std::string_view text);
// `text` in Unicode lower case, by the full mapping ("İ" gives "i̇").
std::string unicode_lower(std::string_view text);

} // namespace settings
