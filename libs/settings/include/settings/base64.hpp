#pragma once
// Base64 in the standard alphabet with "=" padding, as the records carry byte data in JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

std::string base64_encode(const std::vector<std::uint8_t> &bytes);
// White space (space, tab, line feed, form feed, carriage return) is skipped and each group of
// four may end in padding; nothing for a length that is not a multiple of four or a character
// outside the alphabet.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace settings
