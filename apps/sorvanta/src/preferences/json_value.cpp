// Values taken whole: skipped (an unknown key's value) or kept (the raw JSON preferences).

#include "json_cursor.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace app {

// `first` is the byte peek() returned, still unread. Strings and numbers go through the full
// readers and the result is dropped, so a bad escape or bad UTF-8 is refused even in a value
// nobody keeps.
PrefsResult<void> JsonCursor::skip_scalar(char first) {
  switch (first) {
  case 'n':
    return literal("null");
  case 't':
    return literal("true");
  case 'f':
    return literal("false");
  case '"': {
    auto read = text();
    if (!read)
      return std::unexpected(read.error());
    return {};
  }
  default:
    if (first == '-' || (first >= '0' && first <= '9')) {
      auto read = number();
      if (!read)
        return std::unexpected(read.error());
      return {};
    }
    return std::unexpected(error_at_next("expected value"));
  }
}

// Iterative, with the open brackets on a heap stack: a skipped value may nest to any depth.
PrefsResult<void> JsonCursor::skip_value() {
  // Holds the opening bracket of each container not yet closed; the last one tells whether the
  // next item is an element or a member.
  std::vector<char> open;
  // Each pass starts one value. For [1,{"a":[]}] the passes start at the outer array, 1, the
  // object and the inner array; that last one is empty, so the closing loop then pops the object
  // and the outer array and the function returns.
  while (true) {
    // At the start of a value.
    const auto c = peek();
    if (!c)
      return std::unexpected(error("EOF while parsing a value"));
    bool value_done = true;
    if (*c == '[' || *c == '{') {
      advance();
      open.push_back(*c);
      auto more = *c == '[' ? next_element(true) : next_member(true);
      if (!more)
        return std::unexpected(more.error());
      // A non-empty container leads straight to its first value, for an object after its key and
      // colon. An empty one is popped at once and counts as a finished value.
      if (*more) {
        value_done = false;
        if (*c == '{') {
          if (auto key = member_key(); !key)
            return std::unexpected(key.error());
          if (auto colon = member_colon(); !colon)
            return std::unexpected(colon.error());
        }
      } else {
        open.pop_back();
      }
    } else if (auto read = skip_scalar(*c); !read) {
      return read;
    }
    // After a value: close what ends here, up to the next element or member.
    while (value_done && !open.empty()) {
      const bool array = open.back() == '[';
      auto more = array ? next_element(false) : next_member(false);
      if (!more)
        return std::unexpected(more.error());
      // The container that ends here is itself a finished value, so the loop goes on with the one
      // around it.
      if (!*more) {
        open.pop_back();
        continue;
      }
      if (!array) {
        if (auto key = member_key(); !key)
          return std::unexpected(key.error());
        if (auto colon = member_colon(); !colon)
          return std::unexpected(colon.error());
      }
      value_done = false;
    }
    if (value_done)
      return {};
  }
}

// Builds the value recursively, one call per nesting level, unlike skip_value(). Hence the enter()
// and leave() pair around each container: enter() may refuse, and that error is passed up.
PrefsResult<nlohmann::json> JsonCursor::any_value() {
  const auto c = peek();
  if (!c)
    return std::unexpected(error("EOF while parsing a value"));
  if (*c != '[' && *c != '{') {
    switch (*c) {
    case 'n':
      if (auto read = literal("null"); !read)
        return std::unexpected(read.error());
      return nlohmann::json(nullptr);
    case 't':
    case 'f':
      if (auto read = literal(*c == 't' ? "true" : "false"); !read)
        return std::unexpected(read.error());
      return nlohmann::json(*c == 't');
    case '"': {
      auto read = text();
      if (!read)
        return std::unexpected(read.error());
      return nlohmann::json(std::move(*read));
    }
    default:
      if (*c == '-' || (*c >= '0' && *c <= '9'))
        return number();
      return std::unexpected(error_at_next("expected value"));
    }
  }
  const bool array = *c == '[';
  advance();
  if (auto entered = enter(); !entered)
    return std::unexpected(entered.error());
  nlohmann::json out = array ? nlohmann::json::array() : nlohmann::json::object();
  // `first` tells the cursor that no comma is due yet. The key stays empty for arrays, where it is
  // not used. In an object a repeated key overwrites the earlier value.
  for (bool first = true;; first = false) {
    auto more = array ? next_element(first) : next_member(first);
    if (!more)
      return std::unexpected(more.error());
    if (!*more)
      break;
    std::string key;
    if (!array) {
      auto read_key = member_key();
      if (!read_key)
        return std::unexpected(read_key.error());
      key = std::move(*read_key);
      if (auto colon = member_colon(); !colon)
        return std::unexpected(colon.error());
    }
    auto element = any_value();
    if (!element)
      return element;
    if (array)
      out.push_back(std::move(*element));
    else
      out[key] = std::move(*element);
  }
  // Reached only on success; the error returns above skip it, as a failed read is given up as a
  // whole.
  leave();
  return out;
}

} // namespace app
