/*
 * Parses JSON text into a tree of nodes by recursive descent, without backtracking. parse runs
 * Parser::document, which reads one value and insists that only white space follows; value picks
 * the routine for the next character, and arrays and objects call value again for their children.
 * The routines share offset_ and at_, which move together in advance, so positions stay right only
 * if characters are consumed through it. The first error stops the parse and carries its position
 * in its text.
 */
#include "json_text_tree.hpp"

#include "base/hex.hpp"
#include "base/utf8.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace settings::text_tree {
namespace {

using json = nlohmann::json;

// Routines that can fail return std::expected. fail points at the last consumed character and
// fail_next at the one about to be read, so whether advance has already run decides which of the
// two fits. The parser only views the text, which must outlive it.
class Parser {
public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<Node, JsonError> document() {
    skip_space();
    auto node = value(0);
    if (!node)
      return node;
    skip_space();
    // For "1 x" the value ends in column 1 and the error names column 3.
    if (offset_ < text_.size())
      return fail_next("trailing characters");
    return node;
  }

private:
  std::string_view text_;
  std::size_t offset_ = 0;
  Position at_; // the last character consumed

  bool more() const { return offset_ < text_.size(); }
  char peek() const { return text_[offset_]; }

  void advance() {
    // A line break counts as column 0 of the next line, so the character after it gets column 1.
    // Columns count bytes: a two-byte UTF-8 character moves them by two.
    if (text_[offset_] == '\n') {
      ++at_.line;
      at_.column = 0;
    } else {
      ++at_.column;
    }
    ++offset_;
  }

  // The position of the next character, where an error about it is reported.
  Position next_position() const {
    Position next = at_;
    ++next.column;
    return next;
  }

  std::unexpected<JsonError> fail(std::string text) const {
    return std::unexpected(located(JsonError{std::move(text)}, at_));
  }
  std::unexpected<JsonError> fail_next(std::string text) const {
    return std::unexpected(located(JsonError{std::move(text)}, next_position()));
  }

  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      advance();
  }

  std::expected<Node, JsonError> value(std::size_t depth) {
    if (!more())
      return fail("EOF while parsing a value");
    Node node;
    node.start = next_position();
    const char c = peek();
    std::expected<void, JsonError> read;
    if (c == '[' || c == '{') {
      // The outermost value has depth 0, so 127 nested containers pass and the 128th is refused.
      // This bounds the recursion here and in to_json.
      if (depth >= kMaxDepth)
        return fail_next("recursion limit exceeded");
      read = c == '[' ? array(node, depth + 1) : object(node, depth + 1);
    } else if (c == '"') {
      auto text = string();
      if (!text)
        return std::unexpected(text.error());
      node.scalar = std::move(*text);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      read = number(node);
    } else {
      read = literal(node);
    }
    if (!read)
      return std::unexpected(read.error());
    // Each routine stops right after its value, so at_ is now the value's last character.
    node.end = at_;
    return node;
  }

  std::expected<void, JsonError> literal(Node &node) {
    for (const auto &[word, result] :
         {std::pair<std::string_view, json>{"null", nullptr}, {"true", true}, {"false", false}}) {
      // Only the word itself is matched: in "nullx" the x is left over for the caller to refuse.
      if (text_.substr(offset_, word.size()) == word) {
        for (std::size_t i = 0; i < word.size(); ++i)
          advance();
        node.scalar = result;
        return {};
      }
    }
    return fail_next("expected value");
  }

  std::expected<void, JsonError> number(Node &node) {
    const std::size_t begin = offset_;
    bool fraction = false;
    if (peek() == '-')
      advance();
    if (!more() || peek() < '0' || peek() > '9')
      return fail_next("invalid number");
    // A leading zero stands alone, so "01" ends after the 0 and the 1 is refused by whichever
    // routine reads on.
    if (peek() == '0') {
      advance();
    } else {
      while (more() && peek() >= '0' && peek() <= '9')
        advance();
    }
    if (more() && peek() == '.') {
      fraction = true;
      advance();
      if (!more() || peek() < '0' || peek() > '9')
        return fail_next("invalid number");
      while (more() && peek() >= '0' && peek() <= '9')
        advance();
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      fraction = true;
      advance();
      if (more() && (peek() == '+' || peek() == '-'))
        advance();
      if (!more() || peek() < '0' || peek() > '9')
        return fail_next("invalid number");
      while (more() && peek() >= '0' && peek() <= '9')
        advance();
    }
    const std::string_view digits = text_.substr(begin, offset_ - begin);
    // Without fraction or exponent the number stays an exact integer, signed only when it has a
    // minus. One that does not fit falls through to double: 18446744073709551616 overflows uint64
    // and becomes about 1.8e19.
    if (!fraction) {
      if (digits.front() == '-') {
        std::int64_t signed_value = 0;
        const auto r = std::from_chars(digits.begin(), digits.end(), signed_value);
        if (r.ec == std::errc{}) {
          node.scalar = signed_value;
          return {};
        }
      } else {
        std::uint64_t unsigned_value = 0;
        const auto r = std::from_chars(digits.begin(), digits.end(), unsigned_value);
        if (r.ec == std::errc{}) {
          node.scalar = unsigned_value;
          return {};
        }
      }
    }
    // strtod needs a terminated string, which a view into the text is not.
    const std::string copy(digits);
    const double parsed = std::strtod(copy.c_str(), nullptr);
    // 1e400 overflows to infinity and is refused; a number too small for a double, such as 1e-400,
    // comes back finite and passes.
    if (!std::isfinite(parsed))
      return fail("number out of range");
    node.scalar = parsed;
    return {};
  }

  std::expected<std::uint32_t, JsonError> hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      if (!more())
        return fail("EOF while parsing a string");
      const char c = peek();
      // Consumed before the check, so that a bad digit is itself the reported position.
      advance();
      const int digit = base::hex_digit_value(c);
      if (digit < 0)
        return fail("invalid escape");
      code = (code << 4) | static_cast<std::uint32_t>(digit);
    }
    return code;
  }

  std::expected<std::uint32_t, JsonError> unicode_escape() {
    auto code = hex4();
    if (!code)
      return code;
    // A unit from DC00 to DFFF is the second half of a surrogate pair and cannot start one. Units
    // outside the surrogate range are complete and return below; D800 to DBFF needs a second
    // escape right behind it.
    if (*code >= 0xdc00 && *code <= 0xdfff)
      return fail("lone leading surrogate in hex escape");
    if (*code < 0xd800 || *code > 0xdbff)
      return code;
    if (text_.substr(offset_, 2) != "\\u")
      return fail("unexpected end of hex escape");
    advance();
    advance();
    auto low = hex4();
    if (!low)
      return low;
    if (*low < 0xdc00 || *low > 0xdfff)
      return fail("lone leading surrogate in hex escape");
    // Joins the ten-bit halves of the pair: d83d and de00 give 0x10000 + 0xf400 + 0x200 = 0x1f600.
    return 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
  }

  // Expects the backslash to be consumed already, and appends the decoded character to out as
  // UTF-8.
  std::expected<void, JsonError> escape(std::string &out) {
    if (!more())
      return fail("EOF while parsing a string");
    const char c = peek();
    advance();
    switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return {};
    case 'b':
      out += '\b';
      return {};
    case 'f':
      out += '\f';
      return {};
    case 'n':
      out += '\n';
      return {};
    case 'r':
      out += '\r';
      return {};
    case 't':
      out += '\t';
      return {};
    case 'u': {
      auto code = unicode_escape();
      if (!code)
        return std::unexpected(code.error());
      base::append_utf8(out, *code);
      return {};
    }
    default:
      return fail("invalid escape");
    }
  }

  std::expected<std::string, JsonError> string() {
    advance(); // the opening quote
    std::string out;
    while (true) {
      if (!more())
        return fail("EOF while parsing a string");
      const char c = peek();
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20)
        return fail_next("control character (\\u0000-\\u001F) found while parsing a string");
      advance();
      if (c == '"')
        break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (auto read = escape(out); !read)
        return std::unexpected(read.error());
    }
    // The JSON value type holds valid UTF-8 only.
    try {
      (void)json(out).dump();
    } catch (const json::exception &) {
      // The finished string is checked as a whole by dump, which throws on invalid UTF-8, so the
      // position is the closing quote and not the bad byte.
      return fail("invalid unicode code point");
    }
    return out;
  }

  // After an element: the closing bracket, or a comma and another element.
  std::expected<bool, JsonError> next_element(char close, std::string_view expected) {
    // True means another element must follow, with the white space before it skipped; false means
    // the closing bracket was consumed. Text that ends right after the comma also gives true, and
    // the caller then reports the end.
    skip_space();
    if (!more())
      return fail(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
    if (peek() == close) {
      advance();
      return false;
    }
    if (peek() != ',')
      return fail_next(fmt::format("expected {}", expected));
    advance();
    skip_space();
    if (more() && peek() == close)
      return fail_next("trailing comma");
    return true;
  }

  std::expected<void, JsonError> array(Node &node, std::size_t depth) {
    node.kind = Node::Kind::Array;
    advance();
    skip_space();
    // The empty array is settled here, since the loop below demands an element first.
    if (more() && peek() == ']') {
      advance();
      return {};
    }
    while (true) {
      skip_space();
      auto element = value(depth);
      if (!element)
        return std::unexpected(element.error());
      node.items.push_back(std::move(*element));
      auto again = next_element(']', "`,` or `]`");
      if (!again)
        return std::unexpected(again.error());
      if (!*again)
        return {};
    }
  }

  std::expected<void, JsonError> object(Node &node, std::size_t depth) {
    node.kind = Node::Kind::Object;
    advance();
    skip_space();
    if (more() && peek() == '}') {
      advance();
      return {};
    }
    while (true) {
      skip_space();
      if (!more())
        return fail("EOF while parsing an object");
      if (peek() != '"')
        return fail_next("key must be a string");
      auto key = string();
      if (!key)
        return std::unexpected(key.error());
      // keys, key_ends and items share one index, so each round of the loop must add to all three;
      // a failure in between drops the whole node.
      node.keys.push_back(std::move(*key));
      node.key_ends.push_back(at_);
      skip_space();
      if (!more())
        return fail("EOF while parsing an object");
      if (peek() != ':')
        return fail_next("expected `:`");
      advance();
      skip_space();
      auto member = value(depth);
      if (!member)
        return std::unexpected(member.error());
      node.items.push_back(std::move(*member));
      auto again = next_element('}', "`,` or `}`");
      if (!again)
        return std::unexpected(again.error());
      if (!*again)
        return {};
    }
  }
};

} // namespace

std::expected<Node, JsonError> parse(std::string_view text) { return Parser(text).document(); }

nlohmann::json to_json(const Node &node) {
  switch (node.kind) {
  case Node::Kind::Scalar:
    return node.scalar;
  case Node::Kind::Array: {
    json out = json::array();
    for (const Node &item : node.items)
      out.push_back(to_json(item));
    return out;
  }
  case Node::Kind::Object: {
    json out = json::object();
    for (std::size_t i = 0; i < node.items.size(); ++i)
      out[node.keys[i]] = to_json(node.items[i]);
    return out;
  }
  }
  // Reached only if kind holds none of its enumerators.
  return nullptr;
}

JsonError located(JsonError error, Position where) {
  error.text += fmt::format(" at line {} column {}", where.line, where.column);
  return error;
}

} // namespace settings::text_tree
