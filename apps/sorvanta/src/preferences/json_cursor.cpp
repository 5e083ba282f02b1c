/*
 * Implements the cursor's white space, punctuation, literal and error-position steps, all sharing
 * one byte position and a running line start. Readers open a bracket, then alternate next_element
 * or next_member with reading a value, passing first as true only on the first round. The
 * separator steps begin with peek, so white space is skipped before a byte is judged.
 */
#include "json_cursor.hpp"

#include "settings/json_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

// The returned byte is not consumed, so repeated calls stay put and count no line feed twice.
// advance() does not track lines, so line feeds between tokens must be passed here.
std::optional<char> JsonCursor::peek() {
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (c == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return c;
    }
    ++pos_;
  }
  return std::nullopt;
}

// The difference is the number of bytes consumed on this line, which equals the 1-based column of
// the last one read.
PreferencesError JsonCursor::error(std::string_view text) const {
  return {fmt::format("{} at line {} column {}", text, line_, pos_ - line_start_)};
}

PreferencesError JsonCursor::error_at_next(std::string_view text) const {
  // One is added to point at the unread byte. In `[1 2]` the cursor stops at offset 3, so the
  // error names column 4. At the end of input there is no such byte and nothing is added.
  const std::size_t column = pos_ - line_start_ + (at_end() ? 0 : 1);
  return {fmt::format("{} at line {} column {}", text, line_, column)};
}

PrefsResult<void> JsonCursor::enter() {
  // The count rises before the test, so 127 levels can be open at once.
  if (++depth_ >= nesting_limit)
    return std::unexpected(error("recursion limit exceeded"));
  return {};
}

// The first letter is not compared, so the caller must have matched it. Nor is the byte after the
// word checked: in `nullx` the x is left for the next step to refuse.
PrefsResult<void> JsonCursor::literal(std::string_view word) {
  advance(); // the first letter, which chose the word
  for (const char expected : word.substr(1)) {
    if (at_end())
      return std::unexpected(error("EOF while parsing a value"));
    if (bytes_[pos_] != expected)
      return std::unexpected(error_at_next("expected ident"));
    advance();
  }
  return {};
}

PrefsResult<bool> JsonCursor::next_element(bool first) {
  auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing a list"));
  if (*c == ']') {
    advance();
    return false;
  }
  // No comma is expected before the first element. In `[,1]` this answers true and leaves the
  // comma for the element's reader to refuse.
  if (first)
    return true;
  if (*c != ',')
    return std::unexpected(error_at_next("expected `,` or `]`"));
  advance();
  // Looking past the comma tells `[1,]` from `[1,2]`, and leaves the cursor on the element's first
  // byte.
  c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing a list"));
  if (*c == ']')
    return std::unexpected(error_at_next("trailing comma"));
  return true;
}

PrefsResult<bool> JsonCursor::next_member(bool first) {
  auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing an object"));
  if (*c == '}') {
    advance();
    return false;
  }
  if (!first) {
    if (*c != ',')
      return std::unexpected(error_at_next("expected `,` or `}`"));
    advance();
    c = peek();
    if (!c)
      return std::unexpected(error("EOF while parsing a value"));
    if (*c == '}')
      return std::unexpected(error_at_next("trailing comma"));
  }
  // Checked for first and later members alike, so true guarantees that member_key starts at a
  // quotation mark.
  if (*c != '"')
    return std::unexpected(error_at_next("key must be a string"));
  return true;
}

// Reads the key only; member_colon must follow before the value is read.
PrefsResult<std::string> JsonCursor::member_key() { return text(); }

PrefsResult<void> JsonCursor::member_colon() {
  const auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing an object"));
  if (*c != ':')
    return std::unexpected(error_at_next("expected `:`"));
  advance();
  return {};
}

PrefsResult<void> JsonCursor::end_of_array() {
  auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing a list"));
  if (*c == ']') {
    advance();
    return {};
  }
  // A comma cannot succeed here; it only selects the message. With two elements allowed, `[1,2,3]`
  // fails with "trailing characters" at column 6, the 3.
  if (*c == ',') {
    advance();
    c = peek();
    if (c && *c == ']')
      return std::unexpected(error_at_next("trailing comma"));
  }
  return std::unexpected(error_at_next("trailing characters"));
}

// Scalars are read in full so that a malformed one reports its own syntax error instead of a type
// mismatch. For an array or object the bracket stays unread.
PrefsResult<std::string> JsonCursor::describe_next() {
  const auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing a value"));
  switch (*c) {
  case '[':
    return "sequence";
  case '{':
    return "map";
  case 'n':
    if (auto read = literal("null"); !read)
      return std::unexpected(read.error());
    return "null";
  case 't':
  case 'f': {
    const bool value = *c == 't';
    if (auto read = literal(value ? "true" : "false"); !read)
      return std::unexpected(read.error());
    return fmt::format("boolean `{}`", value);
  }
  case '"': {
    auto read = text();
    if (!read)
      return std::unexpected(read.error());
    return settings::describe_found(nlohmann::json(std::move(*read)));
  }
  default:
    if (*c == '-' || (*c >= '0' && *c <= '9')) {
      auto read = number();
      if (!read)
        return std::unexpected(read.error());
      return settings::describe_found(*read);
    }
    return std::unexpected(error_at_next("expected value"));
  }
}

} // namespace app
