#pragma once
// Enumerations without data: written as the value's name; read from the name (exactly, case
// included) or from an object whose one key is the name and whose value is null. A record
// names an enumeration's values by specialising `EnumNames<E>` with its name table, indexed by
// the enumerator's value.

#include "codec/codec.hpp"

#include <span>

namespace format::codec {

template <class E> struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::value;
};

// The name of an enumeration variant given as a string or a single-key map holding null; the
// index of that name in `names`, or the reader's error.
[[nodiscard]] std::expected<std::size_t, ReadError>
decode_name(const json &j, std::span<const std::string_view> names);

template <NamedEnum E> struct Codec<E> : Untested {
  static ordered_json encode(E v) {
    return std::string(EnumNames<E>::value[static_cast<std::size_t>(v)]);
  }
  static Status decode(const json &j, E &out) {
    auto index = decode_name(j, EnumNames<E>::value);
    if (!index)
      return std::unexpected(std::move(index.error()));
    out = static_cast<E>(*index);
    return {};
  }
};

} // namespace format::codec
