/*
 * Maps container types to JSON by handing each element to the codec of its own type, so nested
 * containers work by recursion. Reading a list, array, pair or filled optional builds a local
 * value and assigns it only on success, so a failed read leaves the caller's value as it was. The
 * checks of lists, arrays and pairs open an index scope on the path around each element and stop
 * at the first failure.
 */
#pragma once
// Optionals (null when absent), lists (arrays of any length), fixed-size arrays and pairs
// (arrays of exactly that many elements) and free JSON values (kept as read; objects come back
// with their members in ascending key order).

#include "codec/codec.hpp"
#include "doc/json_value.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace format::codec {

template <class T> struct Codec<std::optional<T>> {
  static ordered_json encode(const std::optional<T> &v) {
    // The codec:: prefix is needed, as the plain name would find this member function instead of
    // the namespace's template.
    return v ? codec::encode(*v) : ordered_json(nullptr);
  }
  static Status decode(const json &j, std::optional<T> &out) {
    // Null always means absent, so a value that itself encodes as null, such as an empty inner
    // optional, comes back as an absent outer one.
    if (j.is_null()) {
      out.reset();
      return {};
    }
    T value = Blank<T>::make();
    if (auto status = codec::decode(j, value); !status)
      return status;
    out = std::move(value);
    return {};
  }
  static CheckResult check(const std::optional<T> &v, CheckPath &path) {
    return v ? codec::check(*v, path) : CheckResult{};
  }
};

template <class T> struct Codec<std::vector<T>> {
  static ordered_json encode(const std::vector<T> &list) {
    ordered_json out = ordered_json::array();
    for (const T &item : list)
      out.push_back(codec::encode(item));
    return out;
  }
  static Status decode(const json &j, std::vector<T> &out) {
    if (!j.is_array())
      return invalid_type(j, "a sequence");
    std::vector<T> list;
    list.reserve(j.size());
    for (const json &item : j) {
      T value = Blank<T>::make();
      if (auto status = codec::decode(item, value); !status)
        return status;
      list.push_back(std::move(value));
    }
    out = std::move(list);
    return {};
  }
  static CheckResult check(const std::vector<T> &list, CheckPath &path) {
    if constexpr (std::is_same_v<T, bool>)
      return {}; // flags hold nothing to test (and vector<bool> hands out proxies)
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto scope = path.index(i);
      if (auto checked = codec::check(list[i], path); !checked)
        return checked;
    }
    return {};
  }
};

// The reading of a JSON array of exactly `n` elements (`expected` names it in errors), each handed
// to `element(i, json)`.
template <class Element>
[[nodiscard]] Status decode_fixed(const json &j, std::size_t n, std::string_view expected,
                                  Element &&element) {
  if (!j.is_array())
    return invalid_type(j, expected);
  // Too few elements fail before any is read, too many only after the first n are read. For n = 2
  // and integers, [1] gives the length error, [1, "x", 3] the error for "x", and [1, 2, 3] the
  // surplus error.
  if (j.size() < n)
    return invalid_length(j.size(), expected);
  for (std::size_t i = 0; i < n; ++i)
    if (auto status = element(i, j[i]); !status)
      return status;
  if (j.size() > n)
    return surplus_items(j.size(), n);
  return {};
}

template <class T, std::size_t N> struct Codec<std::array<T, N>> {
  static ordered_json encode(const std::array<T, N> &values) {
    ordered_json out = ordered_json::array();
    for (const T &v : values)
      out.push_back(codec::encode(v));
    return out;
  }
  static Status decode(const json &j, std::array<T, N> &out) {
    // Unlike the list codec, this does not go through Blank, so T needs a default constructor.
    std::array<T, N> values{};
    const std::string expected = fmt::format("an array of length {}", N);
    auto status = decode_fixed(
        j, N, expected, [&](std::size_t i, const json &e) { return codec::decode(e, values[i]); });
    if (status)
      out = values;
    return status;
  }
  static CheckResult check(const std::array<T, N> &values, CheckPath &path) {
    for (std::size_t i = 0; i < N; ++i) {
      auto scope = path.index(i);
      if (auto checked = codec::check(values[i], path); !checked)
        return checked;
    }
    return {};
  }
};

template <class A, class B> struct Codec<std::pair<A, B>> {
  static ordered_json encode(const std::pair<A, B> &v) {
    // The explicit array() matters: a plain brace list of two pairs that start with strings, such
    // as ("a", 1) and ("b", 2), would become a JSON object.
    return ordered_json::array({codec::encode(v.first), codec::encode(v.second)});
  }
  static Status decode(const json &j, std::pair<A, B> &out) {
    std::pair<A, B> v{};
    auto status = decode_fixed(j, 2, "a tuple of size 2", [&](std::size_t i, const json &e) {
      return i == 0 ? codec::decode(e, v.first) : codec::decode(e, v.second);
    });
    if (status)
      out = v;
    return status;
  }
  static CheckResult check(const std::pair<A, B> &v, CheckPath &path) {
    {
      // The block closes this scope before the one for index 1 opens.
      auto scope = path.index(0);
      if (auto checked = codec::check(v.first, path); !checked)
        return checked;
    }
    auto scope = path.index(1);
    return codec::check(v.second, path);
  }
};

template <> struct Codec<doc::JsonValue> {
  static ordered_json encode(const doc::JsonValue &v) { return ordered_json(v.json()); }
  // Takes any kind of JSON, but inside an optional a null never gets here and reads as absent.
  static Status decode(const json &j, doc::JsonValue &out) {
    out = doc::JsonValue(j);
    return {};
  }
  static CheckResult check(const doc::JsonValue &v, CheckPath &path) {
    return check_free_json(v.json(), path);
  }
};

} // namespace format::codec
