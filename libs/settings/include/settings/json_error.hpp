#pragma once
// The error of the settings record readers: one text in the JSON reader's wording ("invalid
// type: null, expected a string", "missing field `name`", ...). The builders below make each
// form, so every reader words its failures alike.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace settings {

struct JsonError {
  std::string text;
  std::string_view display() const noexcept { return text; }
  friend bool operator==(const JsonError &, const JsonError &) = default;
};

// The found value as the messages name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_found(const nlohmann::json &value);

JsonError invalid_type(const nlohmann::json &found, std::string_view expected);
JsonError invalid_type_text(std::string_view found, std::string_view expected);
JsonError invalid_value(const nlohmann::json &found, std::string_view expected);
JsonError invalid_length(std::size_t length, std::string_view expected);
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
// "unknown variant `x`, expected `a`", "... `a` or `b`", "... one of `a`, `b`, `c`".
JsonError unknown_variant(std::string_view name, std::span<const std::string_view> accepted);

} // namespace settings
