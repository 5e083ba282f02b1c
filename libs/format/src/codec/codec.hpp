#pragma once
// The field codec of the manifest records: one trait, `Codec<T>`, gives for every value type
//   encode(value)        -> its JSON (ordered, so keys stay in the record's field order)
//   decode(json, value)  -> reads it from the parsed tree, or the reader's error
//   check(value, path)   -> the number check of what `encode` writes
// Scalars, enumerations, containers, records and tagged variants specialise it in the headers
// beside this one; a record file includes what it uses. Writers never fail: a non-finite float
// is written as null, which the number check refuses before any manifest is written.

#include "codec/read_errors.hpp"
#include "format/number_check.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace format::codec {

using nlohmann::json;
using nlohmann::ordered_json;

template <class T> struct Codec;

template <class T> ordered_json encode(const T &value) { return Codec<T>::encode(value); }
template <class T> [[nodiscard]] Status decode(const json &j, T &out) {
  return Codec<T>::decode(j, out);
}
template <class T> [[nodiscard]] CheckResult check(const T &value, CheckPath &path) {
  return Codec<T>::check(value, path);
}

// The value a reader starts from before it reads a value of type T: `T{}`, unless a type with
// no default constructor says otherwise.
template <class T> struct Blank {
  static T make() { return T{}; }
};

// Reads a whole value, for callers that want a result rather than an out-parameter.
template <class T> [[nodiscard]] std::expected<T, ReadError> read_value(const json &j) {
  T value = Blank<T>::make();
  if (auto status = decode(j, value); !status)
    return std::unexpected(std::move(status.error()));
  return value;
}

// Values the number check has nothing to test in.
struct Untested {
  template <class T> static CheckResult check(const T &, CheckPath &) { return {}; }
};

// ---- floats ----------------------------------------------------------------------------------

// The JSON number of a 32-bit float: the double nearest to its shortest decimal text, so the
// text written is that shortest text and reads back to the same float.
ordered_json f32_number(float value);

template <> struct Codec<float> {
  static ordered_json encode(float v) { return f32_number(v); }
  static Status decode(const json &j, float &out) {
    if (!j.is_number())
      return invalid_type(j, "f32");
    // Out-of-range magnitudes become infinities (the number check then names them); the plain
    // cast would be undefined for them.
    const double v = j.get<double>();
    constexpr double largest = std::numeric_limits<float>::max();
    out = v > largest    ? std::numeric_limits<float>::infinity()
          : v < -largest ? -std::numeric_limits<float>::infinity()
                         : static_cast<float>(v);
    return {};
  }
  static CheckResult check(float v, CheckPath &path) { return test_f32(v, path); }
};

template <> struct Codec<double> {
  static ordered_json encode(double v) { return std::isfinite(v) ? ordered_json(v) : nullptr; }
  static Status decode(const json &j, double &out) {
    if (!j.is_number())
      return invalid_type(j, "f64");
    out = j.get<double>();
    return {};
  }
  static CheckResult check(double v, CheckPath &path) { return test_f64(v, path); }
};

// ---- booleans and texts ----------------------------------------------------------------------

template <> struct Codec<bool> : Untested {
  static ordered_json encode(bool v) { return v; }
  static Status decode(const json &j, bool &out) {
    if (!j.is_boolean())
      return invalid_type(j, "a boolean");
    out = j.get<bool>();
    return {};
  }
};

template <> struct Codec<std::string> : Untested {
  static ordered_json encode(const std::string &v) { return v; }
  static Status decode(const json &j, std::string &out) {
    if (!j.is_string())
      return invalid_type(j, "a string");
    out = j.get_ref<const std::string &>();
    return {};
  }
};

// ---- integers --------------------------------------------------------------------------------

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

template <Integer T> constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<T>)
    return sizeof(T) == 1 ? "i8" : sizeof(T) == 2 ? "i16" : sizeof(T) == 4 ? "i32" : "i64";
  else
    return sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
}

// Only JSON integers within the type's range; a fraction is the wrong type, a value beyond the
// range the wrong value.
template <Integer T> [[nodiscard]] Status decode_integer(const json &j, T &out) {
  if (!j.is_number_integer())
    return invalid_type(j, integer_name<T>());
  if (j.is_number_unsigned()) {
    const std::uint64_t v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return invalid_value(j, integer_name<T>());
    out = static_cast<T>(v);
    return {};
  }
  const std::int64_t v = j.get<std::int64_t>();
  if (v < 0 && std::is_unsigned_v<T>)
    return invalid_value(j, integer_name<T>());
  if constexpr (std::is_signed_v<T>) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      return invalid_value(j, integer_name<T>());
  } else if (static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
    return invalid_value(j, integer_name<T>());
  }
  out = static_cast<T>(v);
  return {};
}

template <Integer T> struct Codec<T> : Untested {
  static ordered_json encode(T v) { return v; }
  static Status decode(const json &j, T &out) { return decode_integer(j, out); }
};

} // namespace format::codec
