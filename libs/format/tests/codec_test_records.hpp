/*
 * Declares small value types and specialises the codec's templates for them, so the same generic
 * read, write and check calls can be run on known shapes. A record lists its fields in order, and
 * that order also fixes the positions in its array form. The name tables are matched by position
 * to the enumerators and variant alternatives, so both sides must be reordered together.
 */
#pragma once
// Small records described for the codec tests only, so the codec's rules are tested apart from
// any manifest record.

#include "codec/container_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace format_test {

enum class Shade { Light, Dark, Mid };

struct Sample {
  std::uint32_t id = 0;
  float width = 1;
  std::vector<double> marks;
  std::optional<std::string> label;
  bool flag = false;
  Shade shade = Shade::Light;
  friend bool operator==(const Sample &, const Sample &) = default;
};

struct Plain {};
struct Wide {
  double amount = 0;
  friend bool operator==(const Wide &, const Wide &) = default;
};
struct Boxed {
  float value = 0;
  friend bool operator==(const Boxed &, const Boxed &) = default;
};
// Plain has no state, so two of them are equal by definition; comparing two Choice values needs
// this operator.
inline bool operator==(const Plain &, const Plain &) { return true; }

using Choice = std::variant<Plain, Wide, Boxed>;

} // namespace format_test

namespace format::codec {

template <> struct EnumNames<format_test::Shade> {
  static constexpr std::array<std::string_view, 3> value{"Light", "Dark", "Mid"};
};

template <> struct Spec<format_test::Sample> {
  using S = format_test::Sample;
  static constexpr auto value = record<S>(
      "Sample", req("id", &S::id), req("width", &S::width), opt("marks", &S::marks),
      opt("label", &S::label), opt("flag", &S::flag, omit_false), opt("shade", &S::shade));
};

template <> struct Spec<format_test::Wide> {
  static constexpr auto value =
      record<format_test::Wide>("Wide", req("amount", &format_test::Wide::amount));
};

// Boxed is written as its bare member, so 0.5 appears as 0.5 and not as an object with a key.
template <> struct Newtype<format_test::Boxed> {
  static constexpr auto member = &format_test::Boxed::value;
};

template <> struct VariantNames<format_test::Choice> {
  static constexpr std::array<std::string_view, 3> value{"Plain", "Wide", "Boxed"};
};

} // namespace format::codec
