#pragma once
// Internally tagged variants: the alternative's name stands in a tag key beside the
// alternative's own fields ({"kind": "rect", "rect": [...], ...}), written first. A variant type
// gives its tag key and record name by specialising `InternalTag<V>` and its names with
// `VariantNames<V>`; every alternative is a record with a `Spec`.
//
// Reading: a missing tag fails as a missing field; the tag is the name (or, as buffered copies
// of the record allow, the alternative's index from 0); in the array form the tag is the first
// element and the alternative's values follow. The tag adds nothing to the check's path.

#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"

#include <variant>

namespace format::codec {

template <class V> struct InternalTag; // static constexpr std::string_view key, name;

template <class V> struct InternallyTagged {
  static constexpr auto &names = VariantNames<V>::value;

  static ordered_json encode(const V &v) {
    ordered_json out = ordered_json::object();
    out.emplace(std::string(InternalTag<V>::key), std::string(names[v.index()]));
    std::visit([&](const auto &a) { write_fields(Spec<std::decay_t<decltype(a)>>::value, a, out); },
               v);
    return out;
  }

  static Status decode(const json &j, V &out) {
    const json *tag = nullptr;
    json rest;
    if (j.is_object()) {
      auto it = j.find(InternalTag<V>::key);
      if (it == j.end())
        return missing_field(InternalTag<V>::key);
      tag = &*it;
    } else if (j.is_array()) {
      if (j.empty())
        return missing_field(InternalTag<V>::key);
      tag = &j[0];
      rest = json::array();
      for (std::size_t i = 1; i < j.size(); ++i)
        rest.push_back(j[i]);
    } else {
      return invalid_type(j, fmt::format("internally tagged enum {}", InternalTag<V>::name));
    }
    auto index = tag_index(*tag);
    if (!index)
      return std::unexpected(std::move(index.error()));
    return decode_at(*index, j.is_array() ? rest : j, out, std::make_index_sequence<size>{});
  }

  static CheckResult check(const V &v, CheckPath &path) {
    return std::visit([&](const auto &a) { return codec::check(a, path); }, v);
  }

private:
  static constexpr std::size_t size = std::variant_size_v<V>;

  static std::expected<std::size_t, ReadError> tag_index(const json &tag) {
    if (tag.is_number_integer()) {
      if (tag.is_number_unsigned() && tag.get<std::uint64_t>() < size)
        return static_cast<std::size_t>(tag.get<std::uint64_t>());
      return invalid_value(tag, fmt::format("variant index 0 <= i < {}", size));
    }
    if (!tag.is_string())
      return invalid_type(tag, "variant identifier");
    const std::string &name = tag.get_ref<const std::string &>();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return i;
    return unknown_variant(name, names);
  }

  template <std::size_t I> static Status decode_one(const json &j, V &out) {
    std::variant_alternative_t<I, V> a{};
    if (auto status = codec::decode(j, a); !status)
      return status;
    out = std::move(a);
    return {};
  }

  template <std::size_t... I>
  static Status decode_at(std::size_t index, const json &j, V &out, std::index_sequence<I...>) {
    using Decoder = Status (*)(const json &, V &);
    static constexpr Decoder decoders[] = {&decode_one<I>...};
    return decoders[index](j, out);
  }
};

} // namespace format::codec
