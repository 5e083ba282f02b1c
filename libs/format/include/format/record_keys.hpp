#pragma once
// The key tables of a few records, for callers that match a member's key before reading it: the
// position of the key among the record's fields (its place in the array form too), or the
// table's size for any other key, whose value the record's reader skips. Keys match whole and
// byte for byte: "Hue", "hue " and "shadow" are other keys. None of them fails.

#include "format/read_error.hpp"

#include <cstddef>
#include <expected>
#include <string_view>

namespace format {

std::size_t match_char_style_key(std::string_view key) noexcept;     // 0..24, 25 other
std::size_t match_warp_key(std::string_view key) noexcept;           // 0..6, 7 other
std::size_t match_shape_content_key(std::string_view key) noexcept;  // 0..5, 6 other
std::size_t match_color_lookup_key(std::string_view key) noexcept;   // 0..4, 5 other
std::size_t match_hue_saturation_key(std::string_view key) noexcept; // 0..4, 5 other
std::size_t match_color_balance_key(std::string_view key) noexcept;  // 0..3, 4 other

// A stack mode's position 0..10 among its eleven names, or the unknown-variant error.
[[nodiscard]] std::expected<std::size_t, ReadError> match_stack_mode_name(std::string_view name);

} // namespace format
