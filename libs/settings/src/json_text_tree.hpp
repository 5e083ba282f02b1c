#pragma once
// A JSON text parsed into a tree that keeps what an in-memory JSON value loses: the members of
// an object in document order, a repeated key as often as it stands, and where each value ends
// in the text (line and column, both from 1). The text readers of the settings records walk it.

#include "settings/json_error.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace settings::text_tree {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct Node {
  enum class Kind : std::uint8_t { Scalar, Array, Object };
  Kind kind = Kind::Scalar;
  nlohmann::json scalar;          // the value of a scalar (null, boolean, number, string)
  std::vector<Node> items;        // the elements of an array, the values of an object
  std::vector<std::string> keys;  // an object's keys, one per value, in document order
  std::vector<Position> key_ends; // where each key's closing quote stands
  Position start;                 // the value's first character
  Position end;                   // its last character
};

// Arrays and objects nest at most this deep; one more level fails.
inline constexpr std::size_t kMaxDepth = 127;

// The text's one value, or the parser's error with its position ("trailing characters at line 1
// column 5").
[[nodiscard]] std::expected<Node, JsonError> parse(std::string_view text);

// The node as an in-memory value (a repeated key keeps its last value).
nlohmann::json to_json(const Node &node);

// `error` with " at line {} column {}" of `where` appended.
JsonError located(JsonError error, Position where);

} // namespace settings::text_tree
