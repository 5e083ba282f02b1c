#pragma once
// A position in the bytes of preferences.json with the lexical steps of its readers: white
// space, literals, texts, numbers, the punctuation of arrays and objects, skipping a value and
// reading any value whole. Every failure is a `PreferencesError` whose text ends with the line
// (from 1) and the byte column where the reading stopped.
//
// Arrays and objects that a reader opens count against a nesting limit: the 128th level is
// refused. A skipped value does not count and is skipped without recursion, so no input depth
// can exhaust the stack.

#include "app/preferences.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app {

template <class T> using PrefsResult = std::expected<T, PreferencesError>;

class JsonCursor {
public:
  static constexpr int nesting_limit = 128;

  explicit JsonCursor(std::string_view bytes) noexcept : bytes_(bytes) {}

  // Skips white space (space, tab, line feed, carriage return); the next byte, if any.
  std::optional<char> peek();
  void advance() noexcept { ++pos_; }
  bool at_end() const noexcept { return pos_ >= bytes_.size(); }

  // `text` with the position after the last byte read, or at the next byte (`at_next`).
  PreferencesError error(std::string_view text) const;
  PreferencesError error_at_next(std::string_view text) const;

  // Opens one nesting level (the bracket itself is consumed by the caller); leave() closes it.
  PrefsResult<void> enter();
  void leave() noexcept { --depth_; }

  // true, false or null, starting at its first letter.
  PrefsResult<void> literal(std::string_view word);
  // A text starting at its opening quotation mark, escapes decoded.
  PrefsResult<std::string> text();
  // A number starting at its first byte: an unsigned or a negative integer, or a float.
  PrefsResult<nlohmann::json> number();

  // The separators of an array and an object whose opening bracket is consumed. Each answers
  // whether another element or member follows (consuming the closing bracket when not); a
  // member's key and colon are read by member_key.
  PrefsResult<bool> next_element(bool first);
  PrefsResult<bool> next_member(bool first);
  PrefsResult<std::string> member_key();
  PrefsResult<void> member_colon();
  // After the last element a fixed-length array may hold: its closing bracket.
  PrefsResult<void> end_of_array();

  // What the next value is, as the "invalid type" error names it; consumes a scalar.
  PrefsResult<std::string> describe_next();
  // Any well-formed value, passed over without being kept and without a nesting count.
  PrefsResult<void> skip_value();
  // Any value, kept whole (objects by key, a repeated key keeping its later value).
  PrefsResult<nlohmann::json> any_value();

private:
  PrefsResult<void> skip_scalar(char first);
  PrefsResult<void> escape(std::string &out);
  PrefsResult<unsigned> hex4();
  PrefsResult<void> utf8_sequence(std::string &out);
  PrefsResult<void> digits(bool required);

  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  int depth_ = 0;
};

} // namespace app
