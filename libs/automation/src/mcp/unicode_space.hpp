#pragma once
// The Unicode White_Space characters in UTF-8: what the MCP transport counts as a blank line and
// what the allow-list trims from its lines.

#include <cstddef>
#include <string_view>

namespace automation {

// Bytes of the white-space character that the text starts (ends) with; 0 when it does not.
std::size_t leading_space_bytes(std::string_view text) noexcept;
std::size_t trailing_space_bytes(std::string_view text) noexcept;
// True for an empty text or one of white space only.
bool is_unicode_blank(std::string_view text) noexcept;

} // namespace automation
