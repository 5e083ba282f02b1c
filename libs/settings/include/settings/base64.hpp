#pragma once
// Base64 in the standard alphabet with "=" padding, as the records carry byte data in JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

std::string base64_encode(const std::vector<std::uint8_t> &bytes);
// Spaces, tabs and line breaks are skipped; nothing for text that is not base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace settings
