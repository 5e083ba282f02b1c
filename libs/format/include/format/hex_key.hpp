#pragma once
// The hexadecimal text under which the manifest keeps four-byte PSD keys and signatures: two
// lowercase digits per byte in byte order when written; either case read back.

#include "format/bundle_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace format {

[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes);

// Any number of bytes, two digits each; fails as corrupt with "bad hex `{}`" (the whole text).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, BundleError>
hex_decode(std::string_view text);

// Fails with "bad hex `{}`" for an odd number of digits or a character that is not a digit, and
// with "bad 4-byte key `{}`" when the digits decode to other than four bytes.
[[nodiscard]] std::expected<std::array<std::uint8_t, 4>, std::string>
parse_hex_key(std::string_view text);

} // namespace format
