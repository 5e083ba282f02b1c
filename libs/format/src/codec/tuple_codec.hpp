#pragma once
// Tuples: a JSON array of exactly as many values as the tuple holds, each read by its own
// codec in order. A value that is not an array fails expecting "a tuple of size N"; a shorter
// array fails at its first missing element with that expectation, a longer one (once every
// element has been read) expecting "fewer elements in array". The number check names element
// i by "[i]".

#include "codec/codec.hpp"

#include <tuple>
#include <utility>

#include <fmt/format.h>

namespace format::codec {

template <class... T> struct Codec<std::tuple<T...>> {
  using Tuple = std::tuple<T...>;
  static constexpr std::size_t size = sizeof...(T);

  static ordered_json encode(const Tuple &t) {
    ordered_json out = ordered_json::array();
    std::apply([&](const auto &...v) { (out.push_back(codec::encode(v)), ...); }, t);
    return out;
  }

  static Status decode(const json &j, Tuple &out) {
    const std::string expected = fmt::format("a tuple of size {}", size);
    if (!j.is_array())
      return invalid_type(j, expected);
    Tuple t{};
    Status status;
    std::size_t index = 0;
    const auto take = [&](auto &v) {
      if (status)
        status = index < j.size() ? codec::decode(j[index], v) : invalid_length(index, expected);
      ++index;
    };
    std::apply([&](auto &...v) { (take(v), ...); }, t);
    if (!status)
      return status;
    if (j.size() > size)
      return surplus_items(j.size(), size);
    out = std::move(t);
    return {};
  }

  static CheckResult check(const Tuple &t, CheckPath &path) {
    CheckResult result;
    std::size_t index = 0;
    const auto walk = [&](const auto &v) {
      if (result) {
        auto scope = path.index(index);
        result = codec::check(v, path);
      }
      ++index;
    };
    std::apply([&](const auto &...v) { (walk(v), ...); }, t);
    return result;
  }
};

} // namespace format::codec
