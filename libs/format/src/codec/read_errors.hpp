#pragma once
// The reader's error texts, built in one place so every record words them alike.

#include "format/read_error.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace format::codec {

using Status = std::expected<void, ReadError>;

// The found value as error texts describe it: "integer `5`", "string \"x\"", "map" ...
std::string describe(const nlohmann::json &value);

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string expected_names(std::span<const std::string_view> names);

std::unexpected<ReadError> missing_field(std::string_view key);
std::unexpected<ReadError> invalid_type(const nlohmann::json &found, std::string_view expected);
std::unexpected<ReadError> invalid_type_text(std::string_view found, std::string_view expected);
std::unexpected<ReadError> invalid_value(const nlohmann::json &found, std::string_view expected);
std::unexpected<ReadError> invalid_length(std::size_t length, std::string_view expected);
std::unexpected<ReadError> unknown_variant(std::string_view name,
                                           std::span<const std::string_view> names);

inline constexpr std::string_view fewer_elements = "fewer elements in array";

} // namespace format::codec
