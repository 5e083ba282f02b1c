#pragma once
// Text handling shared by the LUT file readers: lossy UTF-8, Unicode white space, the line and
// token rules, and the number and size grammars.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cms::lut_text {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::byte> bytes);

std::string_view trim(std::string_view text);

// The lines that remain after dropping carriage returns, comments and surrounding blanks.
std::vector<std::string_view> content_lines(std::string_view text);

std::vector<std::string_view> tokens(std::string_view line);

// One token as a number: sign, digits with an optional point (at least one digit), optional
// exponent; or inf, infinity, nan in any case.
[[nodiscard]] std::optional<double> parse_number(std::string_view token);
[[nodiscard]] std::optional<float> parse_number_f32(std::string_view token);

// An unsigned decimal: optional '+', digits only, no overflow.
[[nodiscard]] std::optional<std::uint64_t> parse_size(std::string_view token);

// A float as a bracket list element: shortest round-trip digits, ".0" on integral values,
// exponent form from 1e16 up and below 1e-4.
std::string format_float(float value);

} // namespace cms::lut_text
