#pragma once
// Externally tagged variants (`std::variant` of the model's alternatives): a variant with data
// is an object with exactly one key, the alternative's name, holding the data; one without data
// (an empty struct) is its bare name. A variant type names its alternatives by specialising
// `VariantNames<V>` with one name per alternative, in the variant's order.
//
// An alternative's data is its own record (a `Spec`), or, through `Newtype<A>`, the value of one
// member written in place of the struct. Reading takes the name as a string or a one-key map
// (a data alternative given as a bare name fails expecting "struct variant" or "newtype
// variant"); the number check adds ".Name" and walks the data.

#include "codec/enum_codec.hpp"
#include "codec/record_codec.hpp"

#include <utility>
#include <variant>

namespace format::codec {

template <class V> struct VariantNames;
template <class A> struct Newtype; // static constexpr auto member = &A::field;

template <class A>
concept NewtypeAlternative = requires {
  Newtype<A>::member;
};

template <class A> constexpr bool unit_alternative = std::is_empty_v<A>;

// A shared record held as an alternative's one value (a colour, a gradient) rather than the
// alternative's own fields: a bare name then expects a "newtype variant".
template <class A> constexpr bool newtype_payload = false;

template <class A> ordered_json encode_alternative(const A &a) {
  if constexpr (NewtypeAlternative<A>)
    return codec::encode(a.*Newtype<A>::member);
  else
    return codec::encode(a);
}

template <class A> [[nodiscard]] Status decode_alternative(const json &j, A &a) {
  if constexpr (NewtypeAlternative<A>)
    return codec::decode(j, a.*Newtype<A>::member);
  else
    return codec::decode(j, a);
}

template <class A> [[nodiscard]] CheckResult check_alternative(const A &a, CheckPath &path) {
  if constexpr (unit_alternative<A>)
    return {};
  else if constexpr (NewtypeAlternative<A>)
    return codec::check(a.*Newtype<A>::member, path);
  else
    return codec::check(a, path);
}

template <class A> constexpr std::string_view alternative_kind() {
  return NewtypeAlternative<A> || newtype_payload<A> || !Described<A> ? "newtype variant"
                                                                      : "struct variant";
}

// `data` is null for a bare name.
template <class V, std::size_t I> [[nodiscard]] Status decode_index(const json *data, V &out) {
  using A = std::variant_alternative_t<I, V>;
  A a{};
  if constexpr (unit_alternative<A>) {
    // A unit alternative may also come as {"Name": null}, or inside a content {"Name": {}}.
    if (data != nullptr && !data->is_null() &&
        !(reading_buffered() && data->is_object() && data->empty()))
      return invalid_type(*data, "unit");
  } else {
    if (data == nullptr)
      return invalid_type_text("unit variant", alternative_kind<A>());
    if (auto status = decode_alternative(*data, a); !status)
      return status;
  }
  out = std::move(a);
  return {};
}

template <class V> struct VariantCodec;

template <class... A> struct VariantCodec<std::variant<A...>> {
  using V = std::variant<A...>;
  static constexpr auto &names = VariantNames<V>::value;
  static_assert(std::size(VariantNames<V>::value) == sizeof...(A));

  static ordered_json encode(const V &v) {
    return std::visit(
        [&](const auto &a) -> ordered_json {
          const std::string name(names[v.index()]);
          if constexpr (unit_alternative<std::decay_t<decltype(a)>>)
            return name;
          else
            return ordered_json::object({{name, encode_alternative(a)}});
        },
        v);
  }

  static Status decode(const json &j, V &out) {
    std::string_view name;
    const json *data = nullptr;
    if (j.is_string()) {
      name = j.get_ref<const std::string &>();
    } else if (j.is_object()) {
      if (j.size() != 1)
        return invalid_value(j, "map with a single key");
      name = j.begin().key();
      data = &j.begin().value();
    } else {
      return invalid_type(j, "string or map");
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return decode_at(i, data, out, std::index_sequence_for<A...>{});
    return unknown_variant(name, names);
  }

  static CheckResult check(const V &v, CheckPath &path) {
    auto scope = path.key(names[v.index()]);
    return std::visit([&](const auto &a) { return check_alternative(a, path); }, v);
  }

private:
  template <std::size_t... I>
  static Status decode_at(std::size_t index, const json *data, V &out, std::index_sequence<I...>) {
    using Decoder = Status (*)(const json *, V &);
    static constexpr Decoder decoders[] = {&decode_index<V, I>...};
    return decoders[index](data, out);
  }
};

template <class... A> struct Codec<std::variant<A...>> : VariantCodec<std::variant<A...>> {};

} // namespace format::codec
