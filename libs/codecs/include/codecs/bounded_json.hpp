#pragma once
// Parsing JSON that comes from outside the program: a file, a socket, a command line.
//
// `parse_bounded_json` never throws and never lets a document overflow the stack. A value nested
// deeper than `max_depth` arrays and objects is refused while it is parsed (copying, comparing
// and writing a JSON value recurse once per level, so the limit protects every later use, not
// only the parse). Every fault the JSON library reports, a syntax error, a number beyond a
// double such as 1e999, ill-formed UTF-8, becomes an error value; the caller puts its own
// prefix in front of `what` (or of `detail()`, which drops the library's "[json.exception...] "
// tag). Only the text between `text.begin()` and `text.end()` is read: anything but white space
// after the value is a syntax error.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace codecs {

// The deepest nesting of arrays and objects an outside document may have: [[1]] is two levels.
inline constexpr std::size_t kMaxJsonDepth = 127;

struct JsonReadError {
  enum class Kind : std::uint8_t { Syntax, TooDeep, RepeatedKey, OutOfMemory };
  Kind kind = Kind::Syntax;
  // The library's text for a syntax error ("[json.exception.parse_error.101] parse error at
  // line 1, column 3: ..."), "nested deeper than 127 levels", "repeated key \"a\"" or "out of
  // memory".
  std::string what;

  // `what` without the library's leading "[json.exception.parse_error.101] " tag.
  [[nodiscard]] std::string detail() const;
};

struct JsonReadOptions {
  std::size_t max_depth = kMaxJsonDepth;
  // The library keeps the later of two equal keys in an object; a record whose readers must not
  // guess which one was meant refuses the document instead.
  bool refuse_repeated_keys = false;
};

[[nodiscard]] std::expected<nlohmann::json, JsonReadError>
parse_bounded_json(std::string_view text, const JsonReadOptions &options = {});

} // namespace codecs
