#pragma once
// File names of the data-set export: the "naming" template with "{name}" (the set's name, every
// character that is not a Unicode letter or digit or '-' made '_'), then "{index}" (the set's
// position among the chosen ones from 1, at least three digits) and then "{document}" (the
// document's name before its last '.') replaced wherever they occur; '.' and the format follow.
// Two names collide when their Unicode lower-case forms are equal.

#include <cstddef>
#include <string>
#include <string_view>

namespace automation {

[[nodiscard]] std::string sanitize_data_set_name(std::string_view name);
[[nodiscard]] std::string document_stem(std::string_view document_name);
[[nodiscard]] std::string data_set_file_name(std::string_view naming, std::string_view set_name,
                                             std::size_t index, std::string_view document_name,
                                             std::string_view format);
[[nodiscard]] std::string collision_key(std::string_view file_name);

} // namespace automation
