#pragma once
// The error of every manifest record reader: a missing required key, a value of the wrong JSON
// type, an integer out of its range, an array of the wrong length or an unknown enumeration
// name. The first error ends the read and no record is returned; the bundle shows the text as
// "manifest JSON: {}".
//
// The texts follow fixed templates (the found value described as "integer `5`",
// "floating point `1.5`", "string \"x\"", "boolean `true`", "null", "sequence" or "map"):
//   missing field `{}`
//   invalid type: {found}, expected {what}
//   invalid value: {found}, expected {what}
//   invalid length {n}, expected {what}
//   unknown variant `{}`, expected {names}

#include <string>

namespace format {

struct [[nodiscard]] ReadError {
  std::string text;
  const std::string &display() const noexcept { return text; }
  friend bool operator==(const ReadError &, const ReadError &) = default;
};

} // namespace format
