#pragma once
// Field-by-field JSON reading and writing for the document's value records. A record is
// described once, as a `Spec<R>` listing its (key, member) fields in declaration order; the same
// description writes the object, reads it from an object or a positional array, and words every
// error the same way:
//   missing field `alpha`
//   invalid type: string "x", expected f32
//   invalid value: integer `70000`, expected u16
//   invalid length 3, expected an array of length 4
//   unknown variant `metrics`, expected `Metrics`, `Optical`, `Off`
// Enumerations are described by `EnumNames<E>::value`, their names by stored value.

#include "doc/color.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace doc::json_codec {

using nlohmann::json;
using Error = std::string;
using Status = std::expected<void, Error>;

// A short description of a value, for invalid-type and invalid-value messages.
std::string describe(const json &value);

inline std::unexpected<Error> invalid_type(const json &value, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

inline std::unexpected<Error> invalid_length(std::size_t length, std::string_view expected) {
  return std::unexpected(fmt::format("invalid length {}, expected {}", length, expected));
}

inline constexpr std::string_view kFewerElements = "fewer elements in array";

template <class E> struct EnumNames;
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::value;
};

template <class R> struct Spec;
template <class R>
concept Described = requires {
  Spec<R>::value;
};

template <class T>
concept Unsigned = std::unsigned_integral<T> && !std::same_as<T, bool>;

// ---- scalars -------------------------------------------------------------------------------

inline json encode(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(); }
inline json encode(bool v) { return json(v); }
inline json encode(const std::string &v) { return json(v); }
template <Unsigned U> json encode(U v) { return json(v); }

[[nodiscard]] inline Status decode(const json &j, float &out) {
  if (!j.is_number())
    return invalid_type(j, "f32");
  // Out-of-range magnitudes become infinities, as a rounding conversion would give; the cast
  // itself would be undefined for them.
  const double v = j.get<double>();
  constexpr double largest = std::numeric_limits<float>::max();
  out = v > largest    ? std::numeric_limits<float>::infinity()
        : v < -largest ? -std::numeric_limits<float>::infinity()
                       : static_cast<float>(v);
  return {};
}

[[nodiscard]] inline Status decode(const json &j, bool &out) {
  if (!j.is_boolean())
    return invalid_type(j, "a boolean");
  out = j.get<bool>();
  return {};
}

[[nodiscard]] inline Status decode(const json &j, std::string &out) {
  if (!j.is_string())
    return invalid_type(j, "a string");
  out = j.get<std::string>();
  return {};
}

template <Unsigned U> constexpr std::string_view unsigned_name() {
  if constexpr (sizeof(U) == 1)
    return "u8";
  else if constexpr (sizeof(U) == 2)
    return "u16";
  else if constexpr (sizeof(U) == 4)
    return "u32";
  else
    return "u64";
}

template <Unsigned U> [[nodiscard]] Status decode(const json &j, U &out) {
  if (!j.is_number_integer())
    return invalid_type(j, unsigned_name<U>());
  // Integers built in code are signed even when not negative; parsed ones are unsigned.
  const bool negative = !j.is_number_unsigned() && j.get<std::int64_t>() < 0;
  if (negative || j.get<std::uint64_t>() > std::numeric_limits<U>::max())
    return std::unexpected(
        fmt::format("invalid value: {}, expected {}", describe(j), unsigned_name<U>()));
  out = static_cast<U>(j.get<std::uint64_t>());
  return {};
}

// ---- enumerations --------------------------------------------------------------------------

template <NamedEnum E> json encode(E v) {
  return json(std::string(EnumNames<E>::value[static_cast<std::size_t>(v)]));
}

template <NamedEnum E> std::string enum_expected() {
  std::string list;
  for (std::string_view name : EnumNames<E>::value)
    list += fmt::format("{}`{}`", list.empty() ? "" : ", ", name);
  return list;
}

// The variant name, or an object whose single key is the name and whose value is null.
template <NamedEnum E> [[nodiscard]] Status decode(const json &j, E &out) {
  std::string_view name;
  if (j.is_string())
    name = j.get_ref<const std::string &>();
  else if (j.is_object() && j.size() == 1 && j.begin().value().is_null())
    name = j.begin().key();
  else
    return invalid_type(j, "a variant name");
  const auto &names = EnumNames<E>::value;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      out = static_cast<E>(i);
      return {};
    }
  }
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected {}", name, enum_expected<E>()));
}

// ---- fixed arrays, optionals and lists -----------------------------------------------------

template <std::size_t N> json encode(const std::array<float, N> &values) {
  json out = json::array();
  for (float v : values)
    out.push_back(encode(v));
  return out;
}

// Exactly N numbers, as the colour components.
template <std::size_t N> [[nodiscard]] Status decode(const json &j, std::array<float, N> &out) {
  const std::string expected = fmt::format("an array of length {}", N);
  if (!j.is_array())
    return invalid_type(j, expected);
  if (j.size() < N)
    return invalid_length(j.size(), expected);
  std::array<float, N> values{};
  for (std::size_t i = 0; i < N; ++i)
    if (auto s = decode(j[i], values[i]); !s)
      return s;
  if (j.size() > N)
    return invalid_length(j.size(), kFewerElements);
  out = values;
  return {};
}

template <Described R> json encode(const R &r);
template <Described R> [[nodiscard]] Status decode(const json &j, R &out);

template <class T> json encode(const std::optional<T> &v) { return v ? encode(*v) : json(); }

template <class T> [[nodiscard]] Status decode(const json &j, std::optional<T> &out) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto s = decode(j, value); !s)
    return s;
  out = std::move(value);
  return {};
}

template <class T> json encode(const std::vector<T> &list) {
  json out = json::array();
  for (const T &item : list)
    out.push_back(encode(item));
  return out;
}

template <class T> [[nodiscard]] Status decode(const json &j, std::vector<T> &out) {
  if (!j.is_array())
    return invalid_type(j, "a sequence");
  std::vector<T> list;
  list.reserve(j.size());
  for (const json &item : j) {
    T value{};
    if (auto s = decode(item, value); !s)
      return s;
    list.push_back(std::move(value));
  }
  out = std::move(list);
  return {};
}

// ---- records -------------------------------------------------------------------------------

enum class Keys {
  Optional, // a missing key takes the record's default; a shorter array leaves defaults
  Required  // every key must be present; an array must hold every field
};

template <class R, class M> struct Field {
  std::string_view key;
  M R::*member;
  bool omit_when_absent = false; // an absent optional is left out rather than written as null
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, bool omit_when_absent = false) {
  return {key, member, omit_when_absent};
}

template <class R, class... M> struct Record {
  std::string_view name; // as in "struct CharStyle"
  Keys keys;
  std::tuple<Field<R, M>...> fields;
};

template <class R, class... M>
constexpr Record<R, M...> record(std::string_view name, Keys keys, Field<R, M>... fields) {
  return {name, keys, {fields...}};
}

template <class R, class M> bool omitted(const Field<R, M> &f, const R &r) {
  if constexpr (requires { (r.*f.member).has_value(); })
    return f.omit_when_absent && !(r.*f.member).has_value();
  else
    return false;
}

template <class R, class... M> json write_record(const Record<R, M...> &spec, const R &r) {
  json out = json::object();
  const auto put = [&](const auto &f) {
    if (!omitted(f, r))
      out[std::string(f.key)] = encode(r.*f.member);
  };
  std::apply([&](const auto &...f) { (put(f), ...); }, spec.fields);
  return out;
}

// Keys are taken in the object's order and the first bad value ends the read; missing required
// keys are reported afterwards, in declaration order.
template <class R, class... M>
[[nodiscard]] std::expected<R, Error> read_object(const Record<R, M...> &spec, const json &j) {
  R r{};
  std::array<bool, sizeof...(M)> seen{};
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status status;
    std::size_t index = 0;
    const auto take = [&](const auto &f) {
      if (status && f.key == it.key()) {
        seen[index] = true;
        status = decode(*it, r.*f.member);
      }
      ++index;
    };
    std::apply([&](const auto &...f) { (take(f), ...); }, spec.fields);
    if (!status)
      return std::unexpected(status.error());
  }
  if (spec.keys == Keys::Required) {
    std::size_t index = 0;
    std::optional<std::string_view> missing;
    const auto check = [&](const auto &f) {
      if (!missing && !seen[index])
        missing = f.key;
      ++index;
    };
    std::apply([&](const auto &...f) { (check(f), ...); }, spec.fields);
    if (missing)
      return std::unexpected(fmt::format("missing field `{}`", *missing));
  }
  return r;
}

template <class R, class... M>
[[nodiscard]] std::expected<R, Error> read_array(const Record<R, M...> &spec, const json &j) {
  constexpr std::size_t n = sizeof...(M);
  if (spec.keys == Keys::Required && j.size() < n)
    return invalid_length(j.size(), fmt::format("struct {} with {} elements", spec.name, n));
  R r{};
  Status status;
  std::size_t index = 0;
  const auto take = [&](const auto &f) {
    if (status && index < j.size())
      status = decode(j[index], r.*f.member);
    ++index;
  };
  std::apply([&](const auto &...f) { (take(f), ...); }, spec.fields);
  if (!status)
    return std::unexpected(status.error());
  if (j.size() > n)
    return invalid_length(j.size(), kFewerElements);
  return r;
}

template <class R, class... M>
[[nodiscard]] std::expected<R, Error> read_record(const Record<R, M...> &spec, const json &j) {
  if (j.is_object())
    return read_object(spec, j);
  if (j.is_array())
    return read_array(spec, j);
  return invalid_type(j, fmt::format("struct {}", spec.name));
}

template <Described R> json encode(const R &r) { return write_record(Spec<R>::value, r); }

template <Described R> [[nodiscard]] Status decode(const json &j, R &out) {
  auto r = read_record(Spec<R>::value, j);
  if (!r)
    return std::unexpected(std::move(r.error()));
  out = std::move(*r);
  return {};
}

// ---- the colour ----------------------------------------------------------------------------

template <> struct EnumNames<color::ColorMode> {
  static constexpr auto &value = color::color_mode_names;
};

template <> struct Spec<Color> {
  static constexpr auto value = record("Color", Keys::Required, field("mode", &Color::mode),
                                       field("c", &Color::c), field("alpha", &Color::alpha));
};

} // namespace doc::json_codec
