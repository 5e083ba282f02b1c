#pragma once
// A record written as the array of its values in field order rather than as an object: the
// gradient stops [location, colour] and [location, opacity]. Reading takes only an array of
// exactly that many values ("a tuple of size N"); the number check names the values "[i]".

#include "codec/record_codec.hpp"

namespace format::codec {

template <class R> struct TupleOf {
  static constexpr auto &spec = Spec<R>::value;
  static constexpr std::size_t size = std::tuple_size_v<decltype(spec.fields)>;

  static ordered_json encode(const R &r) {
    ordered_json out = ordered_json::array();
    std::apply(
        [&](const auto &...f) { (out.push_back(codec_of<decltype(f)>::encode(r.*f.member)), ...); },
        spec.fields);
    return out;
  }

  static Status decode(const json &j, R &out) {
    const std::string expected = fmt::format("a tuple of size {}", size);
    if (!j.is_array())
      return invalid_type(j, expected);
    if (j.size() < size)
      return invalid_length(j.size(), expected);
    if (j.size() > size)
      return surplus_items(j.size(), size);
    R r = Blank<R>::make();
    Status status;
    std::size_t index = 0;
    const auto take = [&](const auto &f) {
      if (status)
        status = codec_of<decltype(f)>::decode(j[index], r.*f.member);
      ++index;
    };
    std::apply([&](const auto &...f) { (take(f), ...); }, spec.fields);
    if (status)
      out = std::move(r);
    return status;
  }

  static CheckResult check(const R &r, CheckPath &path) {
    CheckResult result;
    std::size_t index = 0;
    const auto walk = [&](const auto &f) {
      if (result) {
        auto scope = path.index(index);
        result = codec_of<decltype(f)>::check(r.*f.member, path);
      }
      ++index;
    };
    std::apply([&](const auto &...f) { (walk(f), ...); }, spec.fields);
    return result;
  }
};

} // namespace format::codec
