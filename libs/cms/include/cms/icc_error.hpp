#pragma once
// The error of reading ICC profiles and of joining them into conversions.

#include <string>
#include <utility>

namespace cms {

struct [[nodiscard]] IccError {
  enum class Kind { Truncated, NotIcc, Invalid, Unsupported };
  Kind kind = Kind::Truncated;
  std::string detail; // the text of Invalid and Unsupported

  static IccError truncated() { return {Kind::Truncated, {}}; }
  static IccError not_icc() { return {Kind::NotIcc, {}}; }
  static IccError invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }
  static IccError unsupported(std::string text) { return {Kind::Unsupported, std::move(text)}; }

  std::string display() const;
  friend bool operator==(const IccError &, const IccError &) = default;
};

} // namespace cms
