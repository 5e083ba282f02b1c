#pragma once
// The definitions behind `Compiled<T>`, for the one source file that instantiates a type's
// codec: the record's field table, or the externally tagged variant's alternatives. A type with
// a codec body of its own names it by specialising `CodecBody`.

#include "codec/compiled_codec.hpp"
#include "codec/record_codec.hpp"
#include "codec/variant_codec.hpp"

#include <type_traits>

namespace format::codec {

template <class T> struct CodecBody {
  using type = std::conditional_t<Described<T>, RecordCodec<T>, VariantCodec<T>>;
};

template <class T> ordered_json Compiled<T>::encode(const T &value) {
  return CodecBody<T>::type::encode(value);
}

template <class T> Status Compiled<T>::decode(const json &j, T &out) {
  return CodecBody<T>::type::decode(j, out);
}

template <class T> CheckResult Compiled<T>::check(const T &value, CheckPath &path) {
  return CodecBody<T>::type::check(value, path);
}

} // namespace format::codec
