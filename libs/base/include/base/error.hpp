#pragma once
// Errors are values. Each subsystem declares its own error type with a display text (a
// `display()` member or a free `display(const E&)`), and fallible functions return
// `base::Result<T, E>` = `std::expected<T, E>`, marked [[nodiscard]] at the declaration.
//
// `Message` is the error of code that only needs a text; `error_text` turns any error type that
// follows the convention into its text.

#include <concepts>
#include <expected>
#include <string>
#include <utility>

namespace base {

template <class T, class E> using Result = std::expected<T, E>;

// A plain error text, for code whose callers only show the message.
struct [[nodiscard]] Message {
  std::string text;
  const std::string &display() const noexcept { return text; }
  friend bool operator==(const Message &, const Message &) = default;
};

inline std::unexpected<Message> fail(std::string text) {
  return std::unexpected(Message{std::move(text)});
}

template <class E>
concept DisplayableError = requires(const E &e) {
  { e.display() } -> std::convertible_to<std::string>;
};

template <DisplayableError E> std::string error_text(const E &error) {
  return std::string(error.display());
}

} // namespace base
